/*
 * Tests how media are downloaded, saved and opened, with a fake HTTP server and temporary folders.
 * A Harness sets up the folders, server, recording launcher and saver anew for each test and each
 * table row, so no cached file or request count is carried over. Downloads need real network
 * events: settle() turns the event loop until a task ends and returns a probe holding its value or
 * its error. A download lands in a place of its own below the temp folder; a save then puts the
 * medium into a folder chosen by mode and kind; opening passes through the launcher.
 */
#include "core/media/media_saver.h"
#include "core/net/file_downloader.h"
#include "core/platform/url_launcher.h"
#include "fake_messaging_server.h"
#include "fake_scheduler.h"
#include "task_probe.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace tessaro;
using tessaro::test::FakeClock;
using tessaro::test::FakeMessagingServer;
using tessaro::test::FakeReply;
using tessaro::test::FakeScheduler;
using tessaro::test::TaskProbe;

Q_DECLARE_METATYPE(tessaro::MediaKind)

namespace {

// Creates the missing parent folders first, because QFile does not. A short write counts as a
// failure; the file is closed when the function returns.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A missing or unreadable file gives an empty array, which fails a comparison with the non-empty
// contents that the tests expect.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The body may be any text although the type says PNG: the tests compare bytes and never decode
// them.
FakeReply bytesReply(const QByteArray& body)
{
    return FakeReply::raw(200, body, "image/png");
}

// The order of the members is the order in which they depend on each other: root before the paths
// built from it, clock before scheduler, launcher before saver. Moving one changes the order of
// construction, whatever the initialiser list says.
class Harness {
public:
    // Without downloads, the paths are spelled out by hand so that the downloads path can be left
    // empty.
    explicit Harness(bool desktop = true, bool withDownloads = true)
        : paths(withDownloads ? AppPaths::under(root.path())
                              : AppPaths(root.path() + QStringLiteral("/documents"),
                                         root.path() + QStringLiteral("/cache/tmp"), QString(),
                                         root.path() + QStringLiteral("/config"))),
          gallery(GalleryFolders::under(root.path() + QStringLiteral("/home"))),
          launcher([this](const QUrl& url) {
              // Notes the address and reports success, so nothing is really opened on the machine
              // running the tests.
              opened.append(url);
              return true;
          }),
          saver(paths, gallery, scheduler, launcher, desktop)
    {
        QDir().mkpath(paths.documents());
        QDir().mkpath(paths.temp());
        // The path is empty when the harness was made without a downloads folder, and then there
        // is nothing to create.
        if (!paths.downloads().isEmpty())
            QDir().mkpath(paths.downloads());
    }

    QTemporaryDir root;
    // A second temporary folder outside root, for files that must not count as ours.
    QTemporaryDir elsewhere;
    FakeClock clock;
    FakeScheduler scheduler{clock};
    FakeMessagingServer server;
    AppPaths paths;
    GalleryFolders gallery;
    // What reached the system, in order. The launcher's callback fills it, so it is declared
    // before the launcher.
    QList<QUrl> opened;
    UrlLauncher launcher;
    SystemMediaSaver saver;

    // Turns the event loop until the task ends.
    template <typename T> std::unique_ptr<TaskProbe<T>> settle(QCoro::Task<T> task)
    {
        // Kept on the heap so that the probe can be handed to the test without being moved after
        // it has taken over the task.
        auto probe = std::make_unique<TaskProbe<T>>(std::move(task));
        // Gives up after the default time of qWaitFor. Ending the program is the way out here,
        // since a function that returns a value cannot use QVERIFY.
        if (!QTest::qWaitFor([&probe] { return probe->done(); }))
            qFatal("the saver did not answer");
        return probe;
    }
};

} // namespace

class TestMediaSaver : public QObject {
    Q_OBJECT

private slots:
    void twoAddressesWithOneNameGiveTwoFiles()
    {
        Harness h;
        QVERIFY(h.server.start());
        // The last part of both addresses and the wished name are the same; only the folder in the
        // address and the body differ.
        h.server.setReply(QStringLiteral("/a/photo.png"), bytesReply("first"));
        h.server.setReply(QStringLiteral("/b/photo.png"), bytesReply("second"));

        const auto first = h.settle(h.saver.download(
            h.server.url(QStringLiteral("/a/photo.png")).toString(), QStringLiteral("photo.png")));
        const auto second = h.settle(h.saver.download(
            h.server.url(QStringLiteral("/b/photo.png")).toString(), QStringLiteral("photo.png")));
        QVERIFY2(first->succeeded(), qPrintable(first->errorText()));
        QVERIFY2(second->succeeded(), qPrintable(second->errorText()));

        QVERIFY(first->value() != second->value());
        QCOMPARE(readFile(first->value()), QByteArrayLiteral("first"));
        QCOMPARE(readFile(second->value()), QByteArrayLiteral("second"));
        for (const QString& path : {first->value(), second->value()}) {
            // Both files keep the name photo.png, so the two can only be told apart by the folder
            // they lie in below temp.
            QVERIFY(path.startsWith(h.paths.temp() + u'/'));
            QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("photo.png"));
        }
    }

    void aDownloadedMediumIsReusedWithoutAskingAgain()
    {
        Harness h;
        QVERIFY(h.server.start());
        h.server.setReply(QStringLiteral("/m"), bytesReply("pixels"));
        const QString source = h.server.url(QStringLiteral("/m")).toString();

        const auto first = h.settle(h.saver.download(source, QStringLiteral("../a:b?.png")));
        QVERIFY2(first->succeeded(), qPrintable(first->errorText()));
        // The name comes from outside and must not lead to another folder: "../" has become two
        // underscores, ":" and "?" one each, and the extension is kept.
        QCOMPARE(QFileInfo(first->value()).fileName(), QStringLiteral("__a_b_.png"));
        const auto again = h.settle(h.saver.download(source, QStringLiteral("../a:b?.png")));
        QVERIFY(again->succeeded());
        QCOMPARE(again->value(), first->value());
        // Gives the server a chance to take in a request that was sent but not yet read; without
        // it, the count below could miss one.
        QCoreApplication::processEvents();
        QCOMPARE(h.server.requests().size(), 1);
    }

    // A cut-off download leaves no file that a later call could take for the
    // medium: the next call fetches it again.
    void anInterruptedDownloadIsNotCached()
    {
        Harness h;
        QVERIFY(h.server.start());
        const QByteArray body(100'000, 'p');
        // The replies are used in turn: the first call gets one that breaks off, the second call
        // the whole body.
        h.server.setReplies(QStringLiteral("/m"),
                            {bytesReply(body).resetAfter(), bytesReply(body)});
        const QString source = h.server.url(QStringLiteral("/m")).toString();

        const auto broken = h.settle(h.saver.download(source, QStringLiteral("m.png")));
        QVERIFY(broken->failedWith<DownloadError>());
        // The place where a finished download would lie. It is asked for after the failure, as the
        // failed task gives no path.
        const QString cached = h.saver.cachePathFor(source, QStringLiteral("m.png"));
        QVERIFY(!QFileInfo::exists(cached));
        // Hidden files are listed as well, so a partial file left under another name would also be
        // found.
        QCOMPARE(QDir(QFileInfo(cached).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                 QStringList());

        const auto whole = h.settle(h.saver.download(source, QStringLiteral("m.png")));
        QVERIFY2(whole->succeeded(), qPrintable(whole->errorText()));
        QCOMPARE(readFile(whole->value()), body);
        // The second request proves that the later call went back to the server and did not take
        // something left behind.
        QCOMPARE(h.server.requests().size(), 2);
    }

    // Local sources are used only inside our own folders; anything else a
    // message names is refused, and nothing goes over the network.
    void localSourcesOnlyFromOurFolders_data()
    {
        QTest::addColumn<QString>("where"); // documents, temp, downloads, elsewhere
        QTest::addColumn<QString>("given"); // how the source names "<file>"
        QTest::addColumn<bool>("accepted");

        QTest::newRow("file URL in documents") << "documents"
                                               << "url" << true;
        QTest::newRow("bare path in temp") << "temp"
                                           << "path" << true;
        QTest::newRow("file URL in downloads") << "downloads"
                                               << "url" << true;
        QTest::newRow("file URL elsewhere") << "elsewhere"
                                            << "url" << false;
        QTest::newRow("bare path elsewhere") << "elsewhere"
                                             << "path" << false;
        // The file lies elsewhere, but the source text begins with the documents folder, so a
        // comparison of prefixes would accept it.
        QTest::newRow("climbing out of documents") << "elsewhere"
                                                   << "climb" << false;
        QTest::newRow("a link in documents to elsewhere") << "elsewhere"
                                                          << "link" << false;
        // Being in the right folder is not enough; the file must exist. The test writes secret.png
        // there, but the source names absent.png.
        QTest::newRow("a missing file in documents") << "documents"
                                                     << "missing" << false;
        // The source is the documents folder itself: it exists and is ours, but it is not a file.
        QTest::newRow("a folder of ours") << "documents"
                                          << "folder" << false;
    }
    void localSourcesOnlyFromOurFolders()
    {
        QFETCH(QString, where);
        QFETCH(QString, given);
        QFETCH(bool, accepted);

        Harness h;
        QVERIFY(h.server.start());
        const QHash<QString, QString> folders{{"documents", h.paths.documents()},
                                              {"temp", h.paths.temp()},
                                              {"downloads", h.paths.downloads()},
                                              {"elsewhere", h.elsewhere.path()}};
        const QString file = folders.value(where) + QStringLiteral("/secret.png");
        // Written for every row, so a refusal in the "elsewhere" rows cannot come from a missing
        // file.
        QVERIFY(writeFile(file, "bytes"));

        QString source;
        if (given == u"url")
            source = QUrl::fromLocalFile(file).toString();
        else if (given == u"path")
            source = file;
        else if (given == u"climb")
            source = h.paths.documents() + QStringLiteral("/../../") +
                     QDir(h.paths.documents() + QStringLiteral("/../..")).relativeFilePath(file);
        else if (given == u"link") {
            source = h.paths.documents() + QStringLiteral("/link.png");
            // The link lies in documents and its target elsewhere; the path looks like ours until
            // the link is followed.
            QVERIFY(QFile::link(file, source));
        } else if (given == u"missing")
            source = h.paths.documents() + QStringLiteral("/absent.png");
        else
            source = h.paths.documents();

        const auto probe = h.settle(h.saver.download(source, QStringLiteral("x.png")));
        if (accepted) {
            QVERIFY2(probe->succeeded(), qPrintable(probe->errorText()));
            // The answer is the file itself with its links resolved, not a copy in the cache. The
            // expected path is resolved too, because the temporary folder may itself be reached
            // through a link.
            QCOMPARE(probe->value(), QFileInfo(file).canonicalFilePath());
        } else {
            // A refusal has its own error type, different from the DownloadError of a failed
            // transfer.
            QVERIFY(probe->failedWith<MediaSaveError>());
        }
        QCoreApplication::processEvents();
        QVERIFY(h.server.requests().isEmpty());
    }

    // Where a save lands, under the safe name, replacing a file of that name.
    void savingCopiesIntoTheRightFolder_data()
    {
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<bool>("withDownloads");
        QTest::addColumn<MediaKind>("kind");
        QTest::addColumn<QString>("folder"); // downloads, documents, pictures, movies
        QTest::addColumn<QString>("toastKey");

        QTest::newRow("desktop picture") << true << true << MediaKind::image << "downloads"
                                         << "common.savedToDownloads";
        QTest::newRow("desktop video") << true << true << MediaKind::video << "downloads"
                                       << "common.savedToDownloads";
        // With no downloads folder the file goes to documents, while the message key stays the one
        // for downloads.
        QTest::newRow("desktop without a downloads folder")
            << true << false << MediaKind::image << "documents"
            << "common.savedToDownloads";
        QTest::newRow("phone picture") << false << true << MediaKind::image << "pictures"
                                       << "common.savedToGallery";
        QTest::newRow("phone video") << false << true << MediaKind::video << "movies"
                                     << "common.savedToGallery";
    }
    void savingCopiesIntoTheRightFolder()
    {
        QFETCH(bool, desktop);
        QFETCH(bool, withDownloads);
        QFETCH(MediaKind, kind);
        QFETCH(QString, folder);
        QFETCH(QString, toastKey);

        Harness h(desktop, withDownloads);
        QVERIFY(h.server.start());
        h.server.setReply(QStringLiteral("/m"), bytesReply("new medium"));
        const QHash<QString, QString> folders{{"downloads", h.paths.downloads()},
                                              {"documents", h.paths.documents()},
                                              {"pictures", h.gallery.pictures},
                                              {"movies", h.gallery.movies}};
        // The cleaned form of the name given below, so this is the very file that the save has to
        // replace.
        const QString expected = folders.value(folder) + QStringLiteral("/__a_b_.png");
        // Puts an older file in the way: QFile::copy refuses to overwrite, so a plain copy would
        // leave the old contents there.
        QVERIFY(writeFile(expected, "an older file of the same name"));

        const QString source = h.server.url(QStringLiteral("/m")).toString();
        const QString name = QStringLiteral("../a:b?.png");
        // The kind is not an argument of the saver; it is expressed by which of the two methods is
        // called.
        const auto probe =
            h.settle(kind == MediaKind::video ? h.saver.saveVideoToGallery(source, name)
                                              : h.saver.saveImageToGallery(source, name));
        QVERIFY2(probe->succeeded(), qPrintable(probe->errorText()));
        QCOMPARE(readFile(expected), QByteArrayLiteral("new medium"));
        // Exactly one file may be left: no second, renamed copy beside the old one and no hidden
        // file from the copying.
        QCOMPARE(QDir(folders.value(folder)).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("__a_b_.png")});
        QCOMPARE(savedMediaToastKey(h.saver.desktopMode()), toastKey);
    }

    void aFailedDownloadSavesNothing()
    {
        Harness h;
        QVERIFY(h.server.start());
        h.server.setReply(QStringLiteral("/m"), FakeReply::raw(404, "no"));
        const auto probe = h.settle(h.saver.saveImageToGallery(
            h.server.url(QStringLiteral("/m")).toString(), QStringLiteral("a.png")));
        // The error of the download reaches the caller unchanged and is not turned into a
        // MediaSaveError, so its text still names the HTTP status.
        QVERIFY(probe->failedWith<DownloadError>());
        QCOMPARE(probe->errorText(), QStringLiteral("HTTP 404"));
        // The medium must be fetched completely before the target folder is touched; a 404
        // therefore leaves no trace there.
        QVERIFY(QDir(h.paths.downloads()).isEmpty());
    }

    void openingGoesThroughTheSafeLauncher()
    {
        Harness h;
        const QString script = h.paths.downloads() + QStringLiteral("/run.sh");
        const QString picture = h.paths.downloads() + QStringLiteral("/a.png");
        QVERIFY(writeFile(script, "#!/bin/sh\n"));
        QVERIFY(writeFile(picture, "\x89PNG\r\n\x1a\n"));

        // The script is not opened even though it lies in our own folder. The result is false, yet
        // the launcher was given the folder around it, which is the first entry in the list below.
        QVERIFY(!h.settle(h.saver.openLocalFile(script))->value());
        // Given as a file URL, while the script was given as a bare path: both forms are
        // understood.
        QVERIFY(h.settle(h.saver.openLocalFile(QUrl::fromLocalFile(picture).toString()))->value());
        // Neither this address nor the next may reach the launcher's callback; false is the only
        // answer.
        QVERIFY(!h.settle(h.saver.openUrl(QStringLiteral("javascript:alert(1)")))->value());
        QVERIFY(!h.settle(h.saver.openUrl(QStringLiteral("not a url at all")))->value());
        QVERIFY(h.settle(h.saver.openUrl(QStringLiteral("https://maps.example/?q=1")))->value());
        // The launcher receives resolved paths, so the expected folder is resolved in the same
        // way.
        const QString folder = QFileInfo(script).canonicalPath();
        // Five calls, three entries, in the order of the calls: the script's folder, the picture,
        // the web address. The two refused addresses left nothing.
        QCOMPARE(h.opened, (QList<QUrl>{QUrl::fromLocalFile(folder),
                                        QUrl::fromLocalFile(QFileInfo(picture).canonicalFilePath()),
                                        QUrl(QStringLiteral("https://maps.example/?q=1"))}));
    }
};

// A core application is enough: it supplies the event loop for the network and the tasks without
// needing a display.
QTEST_GUILESS_MAIN(TestMediaSaver)
#include "tst_media_saver.moc"
