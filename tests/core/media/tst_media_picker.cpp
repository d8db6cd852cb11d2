/*
 * Drives the media picker with a fake file dialog that answers at once, so no window opens and no
 * event loop has to turn. A picking test fills the fake's answer, runs one pick call to its end
 * through run(), then compares the picked media and what the dialog was asked for. This covers the
 * limits, the dropping of files that are not local, the kind of a medium, and the differences
 * between desktop and phone mode. The remaining tests check where the mode comes from, the text
 * forms of a picked medium, and a compressor that gives back what it was given.
 */
#include "core/media/file_dialogs.h"
#include "core/media/image_compressor.h"
#include "core/media/media_picker.h"
#include "core/platform/desktop_feature_flags.h"
#include "core/platform/window_container.h"
#include "task_probe.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tessaro;
using tessaro::test::TaskProbe;

using Files = QList<ChosenFile>;
// Lets Qt Test carry these types in its data columns, which store values as QVariant. The macro
// has to stand outside every namespace, hence the full names.
Q_DECLARE_METATYPE(tessaro::ChosenFile)
Q_DECLARE_METATYPE(Files)
Q_DECLARE_METATYPE(tessaro::PickedMedia)
Q_DECLARE_METATYPE(tessaro::MediaKind)

namespace {

// Answers every dialog with the files the test chose, and remembers how it
// was asked.
class FakeDialogs final : public FileDialogs {
public:
    // Stays the same from one dialog to the next, so one fake can serve two pickers in turn.
    Files answer;
    struct Call {
        FileFilter filter;
        bool multiple;
    };
    // In the order of the calls. A cancelled dialog is recorded too, because the call is noted
    // before the answer is given.
    QList<Call> calls;

    // Nothing is awaited in here and a QCoro task starts running when it is called, so the task is
    // already finished when the caller gets it. run() depends on that.
    QCoro::Task<QList<ChosenFile>> openFiles(FileFilter filter, bool multiple) override
    {
        calls.append({filter, multiple});
        // A copy: QCoro moves from an lvalue given to co_return, which would
        // empty the answer for the next dialog.
        co_return Files(answer);
    }
};

// The file need not exist: in desktop mode the picker passes on the name and size given here.
ChosenFile local(const QString& name, qint64 size = 10)
{
    return {QUrl::fromLocalFile(QStringLiteral("/home/u/") + name), name, size};
}

// A content: address is not a local file for QUrl, so no path can be taken from it.
ChosenFile remote(const QString& name)
{
    return {QUrl(QStringLiteral("content://media/") + name), name, 10};
}

// Takes the value out of a task that must already be finished. A failed or waiting task ends the
// whole test program with qFatal, because QVERIFY returns without a value and cannot be used in a
// function that has to return one.
template <typename T> T run(QCoro::Task<T> task)
{
    TaskProbe<T> probe(std::move(task));
    if (!probe.succeeded())
        qFatal("the picker did not answer at once: %s", qPrintable(probe.errorText()));
    return probe.value();
}

QStringList names(const QList<PickedMedia>& media)
{
    QStringList list;
    for (const PickedMedia& m : media)
        list.append(m.fileName);
    return list;
}

} // namespace

// A slot ending in _data fills the table for the slot of the same name, which Qt Test then runs
// once for each row.
class TestMediaPicker : public QObject {
    Q_OBJECT

private slots:
    // The first five answers count; answers that are not local files are
    // dropped after that, so fewer may remain.
    void pickFilesKeepsTheFirstFiveLocalFiles_data()
    {
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<Files>("answer");
        QTest::addColumn<QStringList>("picked");

        Files seven;
        for (int i = 1; i <= 7; ++i)
            seven.append(local(QStringLiteral("f%1.txt").arg(i)));
        const QStringList firstFive{"f1.txt", "f2.txt", "f3.txt", "f4.txt", "f5.txt"};
        QTest::newRow("seven chosen, desktop") << true << seven << firstFive;
        QTest::newRow("seven chosen, phone") << false << seven << firstFive;
        // The cut comes first: a, b, c, d and e are the first five, then the remote b and d are
        // dropped. The local f does not move up into a free place, so three remain.
        QTest::newRow("remote ones among the first five")
            << true << Files{local("a.txt"),  remote("b.txt"), local("c.txt"),
                             remote("d.txt"), local("e.txt"),  local("f.txt")}
            << QStringList{"a.txt", "c.txt", "e.txt"};
        // A cancelled dialog looks like an empty answer, not like an error.
        QTest::newRow("cancelled") << true << Files{} << QStringList{};
    }
    void pickFilesKeepsTheFirstFiveLocalFiles()
    {
        QFETCH(bool, desktop);
        QFETCH(Files, answer);
        QFETCH(QStringList, picked);

        FakeDialogs dialogs;
        dialogs.answer = answer;
        SystemMediaPicker picker(dialogs, desktop);
        QCOMPARE(names(run(picker.pickFiles())), picked);
        QCOMPARE(dialogs.calls.size(), 1);
        QCOMPARE(dialogs.calls.first().filter, FileFilter::anyFile);
        // Several files may be chosen in both modes; the limit of five is applied to the answer,
        // not to the dialog.
        QVERIFY(dialogs.calls.first().multiple);
    }

    // The kind depends on the text after the last dot, whatever its case. What is not a known
    // picture or video extension becomes a plain file.
    void pickFilesTakesTheKindFromTheExtension_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<MediaKind>("kind");

        QTest::newRow("capital JPG") << "Photo.JPG" << MediaKind::image;
        QTest::newRow("jpeg") << "a.jpeg" << MediaKind::image;
        QTest::newRow("png, bmp, gif") << "a.gif" << MediaKind::image;
        QTest::newRow("mov in capitals") << "clip.MOV" << MediaKind::video;
        QTest::newRow("3gp") << "clip.3gp" << MediaKind::video;
        QTest::newRow("m2v") << "clip.m2v" << MediaKind::video;
        // Only "gz" is looked at; "tar" is part of the name.
        QTest::newRow("only the last extension counts") << "archive.tar.gz" << MediaKind::file;
        QTest::newRow("a picture's name inside") << "png.zip" << MediaKind::file;
        QTest::newRow("no extension") << "README" << MediaKind::file;
        // The text after the dot is empty, which matches no known extension.
        QTest::newRow("a trailing dot") << "photo." << MediaKind::file;
        QTest::newRow("webp is no picture here") << "a.webp" << MediaKind::file;
    }
    void pickFilesTakesTheKindFromTheExtension()
    {
        QFETCH(QString, name);
        QFETCH(MediaKind, kind);

        FakeDialogs dialogs;
        dialogs.answer = {local(name, 1234)};
        SystemMediaPicker picker(dialogs, true);
        const QList<PickedMedia> media = run(picker.pickFiles());
        QCOMPARE(media.size(), 1);
        // Compares the whole medium, so the three last fields must come out as zero for a file
        // that was just picked.
        const PickedMedia expected{QStringLiteral("/home/u/") + name, name, 1234, kind, 0, 0, 0};
        QCOMPARE(media.first(), expected);
    }

    // The limit is kept in two places: by how the dialog is opened and by cutting its answer. Only
    // phone mode with a limit of 1 opens a dialog for a single file.
    void pickImagesHonoursTheLimit_data()
    {
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<bool>("multiple"); // how the dialog was opened
        QTest::addColumn<int>("picked");

        // The desktop dialog allows several files even here, so the user can choose three; the
        // picker keeps the first one.
        QTest::newRow("desktop, limit 1, three chosen") << true << 1 << 3 << true << 1;
        QTest::newRow("desktop, default limit, twelve chosen") << true << 9 << 12 << true << 9;
        QTest::newRow("desktop, fewer than the limit") << true << 9 << 2 << true << 2;
        QTest::newRow("phone, limit 1 selects one") << false << 1 << 1 << false << 1;
        // Five come back although three were asked for, so the answer has to be cut in phone mode
        // too.
        QTest::newRow("phone, limit 3, five chosen") << false << 3 << 5 << true << 3;
    }
    void pickImagesHonoursTheLimit()
    {
        QFETCH(bool, desktop);
        QFETCH(int, limit);
        QFETCH(int, chosen);
        QFETCH(bool, multiple);
        QFETCH(int, picked);

        FakeDialogs dialogs;
        for (int i = 0; i < chosen; ++i)
            dialogs.answer.append(local(QStringLiteral("p%1.jpg").arg(i)));
        SystemMediaPicker picker(dialogs, desktop);
        const QList<PickedMedia> media = run(picker.pickImages(limit));
        QCOMPARE(media.size(), picked);
        for (const PickedMedia& m : media)
            QCOMPARE(m.kind, MediaKind::image);
        QCOMPARE(dialogs.calls.size(), 1);
        QCOMPARE(dialogs.calls.first().filter, FileFilter::images);
        QCOMPARE(dialogs.calls.first().multiple, multiple);
    }

    // The phone's library names a picture by its path and measures the file
    // itself; the desktop takes what the dialog reports.
    void namesAndSizesPerMode()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/shot.png");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The real size, 321, differs from the 7 that the dialog reports below, so the result
        // shows which of the two was used.
        file.write(QByteArray(321, 'x'));
        file.close();
        const QString missing = dir.path() + QStringLiteral("/gone.png");

        FakeDialogs dialogs;
        dialogs.answer = {{QUrl::fromLocalFile(path), QStringLiteral("Shown Name.png"), 7},
                          {QUrl::fromLocalFile(missing), QStringLiteral("gone.png"), 9}};

        SystemMediaPicker desktop(dialogs, true);
        // The list stands in its own parentheses because the preprocessor would split the macro's
        // arguments at the commas inside the braces.
        QCOMPARE(run(desktop.pickImages()),
                 (QList<PickedMedia>{{path, "Shown Name.png", 7, MediaKind::image, 0, 0, 0},
                                     {missing, "gone.png", 9, MediaKind::image, 0, 0, 0}}));

        SystemMediaPicker phone(dialogs, false);
        // The name is now the last part of the path. The missing file is still listed, with size
        // 0, since there is nothing to measure.
        QCOMPARE(run(phone.pickImages()),
                 (QList<PickedMedia>{{path, "shot.png", 321, MediaKind::image, 0, 0, 0},
                                     {missing, "gone.png", 0, MediaKind::image, 0, 0, 0}}));
    }

    void pickVideoGivesTheFirstLocalFileOrNone_data()
    {
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<Files>("answer");
        QTest::addColumn<QString>("picked"); // "" = none

        QTest::newRow("desktop, two chosen")
            << true << Files{local("a.mp4"), local("b.mp4")} << "a.mp4";
        QTest::newRow("phone") << false << Files{local("a.mkv")} << "a.mkv";
        QTest::newRow("cancelled") << true << Files{} << "";
        // Only the first answer is looked at: it is remote, so the result is none although a local
        // file follows.
        QTest::newRow("not a local file") << true << Files{remote("a.mp4"), local("b.mp4")} << "";
    }
    void pickVideoGivesTheFirstLocalFileOrNone()
    {
        QFETCH(bool, desktop);
        QFETCH(Files, answer);
        QFETCH(QString, picked);

        FakeDialogs dialogs;
        dialogs.answer = answer;
        SystemMediaPicker picker(dialogs, desktop);
        const std::optional<PickedMedia> media = run(picker.pickVideo());
        QCOMPARE(media.has_value(), !picked.isEmpty());
        // Without this check the "" rows would read from an empty optional.
        if (media) {
            QCOMPARE(media->fileName, picked);
            QCOMPARE(media->kind, MediaKind::video);
        }
        QCOMPARE(dialogs.calls.size(), 1);
        QCOMPARE(dialogs.calls.first().filter, FileFilter::videos);
    }

    void thereIsNoCamera()
    {
        FakeDialogs dialogs;
        dialogs.answer = {local("a.jpg")};
        for (const bool desktop : {true, false}) {
            SystemMediaPicker picker(dialogs, desktop);
            QVERIFY(!run(picker.pickCamera()).has_value());
        }
        // An answer was ready, but the camera call must not fall back to a file dialog.
        QVERIFY(dialogs.calls.isEmpty());
    }

    void theModeIsTheWindowsDesktopFlag()
    {
        for (const bool desktop : {true, false}) {
            // A new container for each mode, so nothing from the first pass can reach the second.
            WindowContainer container;
            FakeDialogs dialogs;
            container.overrideValue(desktopFeaturesProvider, desktop);
            container.overrideInstance<FileDialogs>(fileDialogsProvider, dialogs);
            // The cast to a reference throws when the provider gives another kind of picker, so
            // the type is tested along with the mode.
            auto& picker = dynamic_cast<SystemMediaPicker&>(container.read(mediaPickerProvider));
            QCOMPARE(picker.desktopMode(), desktop);
        }
    }

    void pickedMediaForms_data()
    {
        QTest::addColumn<PickedMedia>("media");
        QTest::addColumn<QString>("localPath");
        QTest::addColumn<QString>("text");

        QTest::newRow("a file URL")
            << PickedMedia{"file:///home/u/a b.jpg", "a b.jpg", 2048, MediaKind::image, 0, 0, 0}
            << "/home/u/a b.jpg"
            << "PickedMedia(image, a b.jpg, 2048 B)";
        QTest::newRow("a plain path")
            << PickedMedia{"/tmp/v.m4a", "v.m4a", 0, MediaKind::voice, 3, 0, 0} << "/tmp/v.m4a"
            << "PickedMedia(voice, v.m4a, 0 B)";
        QTest::newRow("file: inside the path stays")
            << PickedMedia{"/x/file://y", "y", 1, MediaKind::file, 0, 0, 0} << "/x/file://y"
            << "PickedMedia(file, y, 1 B)";
    }
    void pickedMediaForms()
    {
        QFETCH(PickedMedia, media);
        QFETCH(QString, localPath);
        QFETCH(QString, text);
        QCOMPARE(media.localPath(), localPath);
        QCOMPARE(media.toString(), text);
    }

    void compressingReturnsTheSameMedium()
    {
        WindowContainer container;
        ImageCompressor& compressor = container.read(imageCompressorProvider);
        // The last fields are not zero here, so a compressor that dropped one of them would fail
        // the comparison.
        const PickedMedia media{"file:///a/b.png", "b.png", 99, MediaKind::image, 4, 640, 480};
        QCOMPARE(run(compressor.compress(media)), media);
    }
};

// Starts without a GUI application, so these tests need no display.
QTEST_GUILESS_MAIN(TestMediaPicker)
#include "tst_media_picker.moc"
