/*
 * Tests the picture preview's counter and its save action against a fake saver. The saver notes
 * each request and then waits at a gate, so a test can hold a save half way, look at the model's
 * busy state, and let it go on. Flags on the saver choose how the save ends: well, with an error,
 * or broken off. The Preview struct ties saver, toasts and model together.
 */
#include "core/media/media_saver.h"
#include "core/util/owner_guard.h"
#include "features/message_media/image_preview_model.h"
#include "gate.h"
#include "log_capture.h"
#include "task_probe.h"

#include <QTest>

#include <stdexcept>

using namespace tessaro;
using namespace tessaro::test;

namespace {

// Records every save; each waits at the gate when it is closed, and fails
// when told to, or ends as one whose download's reply went.
struct FakeSaver final : MediaSaver {
    QStringList saved;
    // Open at the start, so a save runs straight through unless a test closes it first.
    Gate gate{.waiter = nullptr, .open = true};
    bool failing = false;
    bool brokenOff = false;

    QCoro::Task<QString> download(QString, QString) override { co_return QString(); }
    QCoro::Task<> saveImageToGallery(QString source, QString name) override
    {
        // Noted before the wait, so the size of this list counts saves that were started,
        // including those still waiting and those that fail later.
        saved.append(source + QStringLiteral(" -> ") + name);
        co_await gate.wait();
        // Both flags are read only after the wait, so their values at the release decide the
        // ending. A broken-off save wins over a failing one.
        if (brokenOff)
            throw OwnerGone{};
        if (failing)
            throw MediaSaveError(QStringLiteral("disk full"));
    }
    QCoro::Task<> saveVideoToGallery(QString, QString) override { co_return; }
    QCoro::Task<bool> openLocalFile(QString) override { co_return false; }
    QCoro::Task<bool> openUrl(QString) override { co_return false; }
};

// The model is handed a pointer to the saver and a lambda that writes to toasts. Both are declared
// before it and so outlive it.
struct Preview {
    FakeSaver saver;
    QStringList toasts;
    ImagePreviewModel model;

    explicit Preview(const QStringList& refs, int index = 0)
    {
        model.setServices(&saver, true, [](const QString& key, const TranslateParams&) { return key; },
                          [this](const QString& text) { toasts.append(text); });
        // The references go in before the index, so the list's length is known when the index is
        // set, and one outside it can be held to its ends.
        model.setRefs(refs);
        model.setCurrent(index);
    }
};

} // namespace

class TestImagePreviewModel : public QObject {
    Q_OBJECT

private slots:
    void counter_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("text");
        // A single picture shows no counter at all.
        QTest::newRow("one picture") << 1 << 0 << "";
        QTest::newRow("first of two") << 2 << 0 << "1 / 2";
        // The index counts from zero and the text from one, so index 2 reads as 3.
        QTest::newRow("third of three") << 3 << 2 << "3 / 3";
        // Index 7 of three pictures is shown as the last, and -2 in the next row as the first.
        QTest::newRow("past the end") << 3 << 7 << "3 / 3";
        QTest::newRow("before the start") << 3 << -2 << "1 / 3";
    }
    void counter()
    {
        QFETCH(int, count);
        QFETCH(int, index);
        QFETCH(QString, text);
        QStringList refs;
        for (int i = 0; i < count; ++i)
            refs.append(QStringLiteral("https://cdn.example/%1.png").arg(i));
        Preview p(refs, index);
        QCOMPARE(p.model.counterText(), text);
    }

    void savedNames_data()
    {
        QTest::addColumn<QString>("ref");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("saved");
        QTest::newRow("named")
            << "https://cdn.example/a/cat.png" << 0 << "https://cdn.example/a/cat.png -> cat.png";
        // The last part of the path, "pic", has no dot, and the query is no name either, so the
        // fixed name is used.
        QTest::newRow("no name with a dot")
            << "https://cdn.example/pic?id=3" << 0 << "https://cdn.example/pic?id=3 -> image.jpg";
        // Index 9 in a list of one must still save that one picture.
        QTest::newRow("index held within the list")
            << "https://cdn.example/a/cat.png" << 9 << "https://cdn.example/a/cat.png -> cat.png";
    }
    void savedNames()
    {
        QFETCH(QString, ref);
        QFETCH(int, index);
        QFETCH(QString, saved);
        Preview p({ref}, index);
        TaskProbe probe(p.model.save());
        // The gate is open, so the save is over by now without an event loop.
        QVERIFY(probe.done());
        QCOMPARE(p.saver.saved, QStringList{saved});
        QCOMPARE(p.toasts, QStringList{"common.savedToDownloads"});
    }

    // A second save while one runs does nothing; a failure toasts the
    // network error, logs one line and lets the next save go.
    void oneSaveAtATime()
    {
        Preview p({QStringLiteral("https://cdn.example/a.png")});
        // The gate has to be closed before save() is called, or the first save would be finished
        // before the second is tried.
        p.saver.gate.open = false;
        p.saver.failing = true;
        LogCapture log;
        TaskProbe first(p.model.save());
        QVERIFY(p.model.saving());
        TaskProbe second(p.model.save());
        // The second save returns at once although the first still waits, and the saver has seen
        // only one request.
        QVERIFY(second.done());
        QCOMPARE(p.saver.saved.size(), 1);
        // Lets the waiting save go on. It reads the failing flag now and ends with the error.
        p.saver.gate.release();
        QVERIFY(first.done());
        QVERIFY(!p.model.saving());
        // Exactly one toast in all, so the ignored second press must not have added one.
        QCOMPARE(p.toasts, QStringList{"network.error"});
        QVERIFY(!log.linesContaining(QStringLiteral("[图片] 保存失败：disk full")).isEmpty());
        p.saver.failing = false;
        TaskProbe again(p.model.save());
        QVERIFY(again.done());
        QCOMPARE(p.saver.saved.size(), 2);
    }

    // A save whose download's reply went without any answer frees the
    // button, says nothing, and the next press saves.
    void aSaveThatBrokeOffFreesTheButton()
    {
        Preview p({QStringLiteral("https://cdn.example/a.png")});
        p.saver.gate.open = false;
        p.saver.brokenOff = true;
        TaskProbe first(p.model.save());
        QVERIFY(p.model.saving());
        p.saver.gate.release();
        QVERIFY(first.done());
        QVERIFY(!p.model.saving());
        // This is the difference from a failed save, which would have put network.error here.
        QVERIFY(p.toasts.isEmpty());
        p.saver.brokenOff = false;
        TaskProbe again(p.model.save());
        QVERIFY(again.done());
        // The broken-off save was noted as well, so the two entries are that one and the repeat.
        QCOMPARE(p.saver.saved.size(), 2);
        QCOMPARE(p.toasts, QStringList{"common.savedToDownloads"});
    }

    void nothingToSave_data()
    {
        QTest::addColumn<QStringList>("refs");
        // An empty list and a list with an empty reference are to be treated alike: the saver is
        // not asked, and the model does not stay busy.
        QTest::newRow("no pictures") << QStringList{};
        QTest::newRow("empty reference") << QStringList{QString()};
    }
    void nothingToSave()
    {
        QFETCH(QStringList, refs);
        Preview p(refs);
        TaskProbe probe(p.model.save());
        QVERIFY(probe.done());
        QVERIFY(p.saver.saved.isEmpty());
        QVERIFY(!p.model.saving());
    }
};

QTEST_GUILESS_MAIN(TestImagePreviewModel)
#include "tst_image_preview_model.moc"
