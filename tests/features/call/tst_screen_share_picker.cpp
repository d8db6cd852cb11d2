/*
 * Tests the screen share picker from its parts up to the full call page: first the labelling of
 * the sources, then the thumbnail fetches on fake time, then the answer of showScreenSharePicker
 * with a scripted sheet, and last real taps in a window. FakeSources links the four: a test fills
 * its list and answers before the picker runs, and reads afterwards from asks what was fetched and
 * when. Time moves when a test advances it, so retries fall on exact milliseconds. Events have to
 * run between two advances, or an answer would be handled at a later fake time than it was given.
 */
#include "call_screen_fixture.h"
#include "core/platform/time_providers.h"
#include "features/call/call_desktop_page_model.h"
#include "features/call/screen_share_picker.h"
#include "log_capture.h"
#include "task_probe.h"

#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QSignalSpy>
#include <QTest>

#include <stdexcept>

using namespace tessaro;
using namespace tessaro::test;

namespace {

// The picture is 96 by 54, the size FakeSources insists on. PNG loses nothing, so a test can
// compare a decoded pixel with the exact colour.
QByteArray pngOf(QColor colour)
{
    QImage image(96, 54, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    // The buffer writes straight into bytes through the pointer, so bytes holds the encoded file
    // once save returns.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

DesktopSource screen(const char* id)
{
    // Every screen gets the same name, so an expected label such as "Entire screen 2" cannot have
    // come from the source itself.
    return {QString::fromLatin1(id), QStringLiteral("screen"), DesktopSource::Kind::screen};
}

DesktopSource window(const char* id, const char* name)
{
    // The name is read as UTF-8 because one row's window title holds a long dash; ids are plain
    // digits.
    return {QString::fromLatin1(id), QString::fromUtf8(name), DesktopSource::Kind::window};
}

// Sources and thumbnails a test scripts; every thumbnail ask is recorded
// with the fake time it came at.
class FakeSources final : public ScreenShareSources {
public:
    // The start time is kept so that asks are recorded relative to it: the first ask reads 0
    // whatever the fake clock began at.
    explicit FakeSources(FakeClock& clock) : clock_(clock), start_(clock.nowMs()) {}

    QList<DesktopSource> list;
    bool listFails = false;
    // Per source id, the answers in turn (the last one repeats); a QString
    // "fail" answer throws.
    QHash<QString, QVariantList> answers;
    QList<std::pair<QString, qint64>> asks;

    QCoro::Task<QList<DesktopSource>> sources() override
    {
        // The co_return below makes this a coroutine, so the exception is kept in the task and
        // comes out where the caller awaits it, not at the call.
        if (listFails)
            throw std::runtime_error("no display");
        co_return list;
    }
    QCoro::Task<QVariant> thumbnail(QString id, QSize size) override
    {
        // Recorded before anything can throw, so a failed ask counts as well. The test for "no
        // retry after a failure" depends on that.
        asks.append({id, clock_.nowMs() - start_});
        if (size != QSize(96, 54))
            throw std::runtime_error("wrong size");
        // An id without a script gets an empty one here, and its answer is then an invalid
        // QVariant, which is not bytes.
        QVariantList& script = answers[id];
        // The script {empty, empty, red} gives empty, empty, red and then red again, because the
        // last entry is never taken out. {empty} alone stays empty for every ask.
        const QVariant answer = script.size() > 1 ? script.takeFirst() : script.value(0);
        if (answer == QVariant(QStringLiteral("fail")))
            throw std::runtime_error("grab failed");
        co_return answer;
    }
    [[nodiscard]] int asksOf(const QString& id) const
    {
        int n = 0;
        for (const auto& a : asks)
            n += a.first == id;
        return n;
    }

private:
    FakeClock& clock_;
    qint64 start_;
};

Translate english()
{
    // The parameters are ignored and an unknown key comes back as itself. The numbers in "Entire
    // screen 2" therefore have to be added by the labelling code, and a wrong key would show up in
    // the label.
    return [](const QString& key, const TranslateParams&) {
        return key == u"call.sharePickScreen" ? QStringLiteral("Entire screen") : key;
    };
}

} // namespace

// Qt Test runs a slot once for each row of the _data slot of the same name. Each run builds its
// own clock, scheduler and sources, so no row depends on an earlier one.
class TestScreenSharePicker : public QObject {
    Q_OBJECT

private slots:
    void labels_data()
    {
        QTest::addColumn<QList<DesktopSource>>("sources");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("ids");

        // The ids come in as 11, 0, 12, 1, 13 and must leave as 0, 1, 11, 12, 13: screens move to
        // the front, and each kind keeps its own order. The markup in the last title must stay as
        // it was written.
        QTest::newRow("two screens and three windows, screens first")
            << QList<DesktopSource>{window("11", "Editor"), screen("0"), window("12", "Terminal"),
                                    screen("1"), window("13", "Browser — <b>page</b>")}
            << QStringList{"Entire screen", "Entire screen 2", "Editor", "Terminal",
                           "Browser — <b>page</b>"}
            << QStringList{"0", "1", "11", "12", "13"};
        // The first screen has no number and counting goes on from 2, even when there are no
        // windows.
        QTest::newRow("three screens") << QList<DesktopSource>{screen("0"), screen("1"), screen("2")}
                                       << QStringList{"Entire screen", "Entire screen 2",
                                                      "Entire screen 3"}
                                       << QStringList{"0", "1", "2"};
        // A window with an empty name keeps its row and its empty label; it is neither dropped nor
        // given a substitute.
        QTest::newRow("windows only") << QList<DesktopSource>{window("5", "A"), window("6", "")}
                                      << QStringList{"A", ""} << QStringList{"5", "6"};
    }

    void labels()
    {
        QFETCH(QList<DesktopSource>, sources);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, ids);
        const QList<ScreenShareEntry> entries = labelScreenShareEntries(sources, english());
        // Labels and ids are collected in row order and compared apart, so a label on the wrong
        // source fails even if both lists hold the right values.
        QStringList gotLabels, gotIds;
        for (const ScreenShareEntry& e : entries) {
            gotLabels.append(e.label);
            gotIds.append(e.source.id);
        }
        QCOMPARE(gotLabels, labels);
        QCOMPARE(gotIds, ids);
    }

    // Each row's thumbnail is asked for when the row is first shown, again
    // 250 ms after an empty answer, three times at most; a failure or an
    // answer that is no bytes ends it at once with the placeholder.
    void thumbnailsRetryOnFakeTime_data()
    {
        QTest::addColumn<QVariantList>("script");
        QTest::addColumn<QList<qint64>>("askedAt");
        QTest::addColumn<bool>("picture");
        QTest::addColumn<QString>("log");

        // This is a valid answer that holds zero bytes. It has to differ from an answer of another
        // type, since empty bytes are retried and the other type is not.
        const QVariant empty = QVariant(QByteArray());
        QTest::newRow("empty twice, then the picture")
            << QVariantList{empty, empty, pngOf(Qt::red)} << QList<qint64>{0, 250, 500} << true
            << "";
        QTest::newRow("at once") << QVariantList{pngOf(Qt::red)} << QList<qint64>{0} << true << "";
        // One scripted answer repeats, so this row gives three empty answers. The asks must end at
        // 500 ms.
        QTest::newRow("empty three times: placeholder")
            << QVariantList{empty} << QList<qint64>{0, 250, 500} << false << "";
        QTest::newRow("failure: placeholder, no retry")
            << QVariantList{QStringLiteral("fail")} << QList<qint64>{0} << false
            << "[通话] 取缩略图失败（当没有）：grab failed";
        QTest::newRow("not bytes: placeholder, no retry")
            << QVariantList{QVariant(42)} << QList<qint64>{0} << false << "";
        // Bytes that arrived but cannot be decoded end the fetch like a failure: one ask at 0 and
        // no second.
        QTest::newRow("bytes that are no picture: placeholder")
            << QVariantList{QVariant(QByteArray("not a png"))} << QList<qint64>{0} << false << "";
    }

    void thumbnailsRetryOnFakeTime()
    {
        QFETCH(QVariantList, script);
        QFETCH(QList<qint64>, askedAt);
        QFETCH(bool, picture);
        QFETCH(QString, log);

        LogCapture logs;
        // The scheduler and the sources use this clock, and the model uses both of them. Declared
        // in this order, the model is destroyed before the things it works with.
        FakeClock clock;
        FakeScheduler scheduler(clock);
        FakeSources sources(clock);
        sources.answers.insert(QStringLiteral("0"), script);
        ScreenSharePickerModel model(labelScreenShareEntries({screen("0"), window("9", "Editor")},
                                                             english()),
                                     sources, scheduler, english(), true);
        // The tester is attached before the first row is shown, so the changes the thumbnails make
        // to the model are checked for consistency too.
        QAbstractItemModelTester tester(&model);
        model.showRow(0);
        // Shown again (a redraw) while the fetch runs: no second fetch.
        model.showRow(0);
        // Eight steps of 125 ms make 1000 ms, so a wrong fourth ask at 750 would still be seen.
        // Events run before each step, so an answer is handled, and its retry timed, at the fake
        // time it was given.
        for (int step = 0; step < 8; ++step) {
            QVERIFY(runEventsUntil([] { return true; }, 5));
            scheduler.advance(125);
        }
        QVERIFY(runEventsUntil([] { return true; }, 5));
        QList<qint64> got;
        for (const auto& ask : sources.asks)
            got.append(ask.second);
        // The whole list is compared, so a second fetch from the repeated showRow would show as
        // another 0 in it.
        QCOMPARE(got, askedAt);
        QCOMPARE(model.data(model.index(0), ScreenSharePickerModel::HasThumbnailRole).toBool(),
                 picture);
        if (picture)
            QCOMPARE(model.data(model.index(0), ScreenSharePickerModel::ThumbnailRole)
                         .value<QImage>()
                         .pixelColor(10, 10),
                     QColor(Qt::red));
        if (!log.isEmpty())
            QVERIFY2(!logs.linesContaining(log).isEmpty(), qPrintable(logs.lines().join(u'\n')));
        // The row that was never shown was never asked for.
        QCOMPARE(sources.asksOf(QStringLiteral("9")), 0);
        // The fetch has ended by now, with a picture or with the placeholder. Showing the row once
        // more must not begin another in either case.
        model.showRow(0);
        QCOMPARE(sources.asksOf(QStringLiteral("0")), askedAt.size());
    }

    // Without sources the picker answers at once, shows nothing; a dismissed
    // picker answers nothing whatever the switch says; a chosen row answers
    // its id and the switch, which is always off without sound offered.
    void answers_data()
    {
        // A chooseRow of -1 dismisses the sheet. An empty sourceId stands for an answer that names
        // no source, which is not the same as no answer.
        QTest::addColumn<bool>("listFails");
        QTest::addColumn<bool>("noSources");
        QTest::addColumn<bool>("allowAudio");
        QTest::addColumn<int>("chooseRow");
        QTest::addColumn<bool>("audioOn");
        QTest::addColumn<bool>("sheetShown");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QString>("sourceId");
        QTest::addColumn<bool>("withAudio");

        QTest::newRow("listing fails: default screen, no sound")
            << true << false << true << -1 << false << false << true << "" << false;
        QTest::newRow("no sources: default screen, no sound")
            << false << true << true << -1 << false << false << true << "" << false;
        QTest::newRow("dismissed with the switch on: nothing")
            << false << false << true << -1 << true << true << false << "" << false;
        // The two screens take rows 0 and 1, so row 2 is the window with id 11.
        QTest::newRow("a window with sound")
            << false << false << true << 2 << true << true << true << "11" << true;
        // The sheet turns the switch on here as well, but the answer must still come without
        // sound.
        QTest::newRow("sound not offered: never with sound")
            << false << false << false << 0 << true << true << true << "0" << false;
    }

    void answers()
    {
        QFETCH(bool, listFails);
        QFETCH(bool, noSources);
        QFETCH(bool, allowAudio);
        QFETCH(int, chooseRow);
        QFETCH(bool, audioOn);
        QFETCH(bool, sheetShown);
        QFETCH(bool, answered);
        QFETCH(QString, sourceId);
        QFETCH(bool, withAudio);

        LogCapture logs;
        FakeClock clock;
        FakeScheduler scheduler(clock);
        FakeSources sources(clock);
        sources.listFails = listFails;
        if (!noSources)
            sources.list = {screen("0"), screen("1"), window("11", "Editor")};
        QQuickItem view;
        bool shown = false;
        ScreenSharePickerServices services;
        services.sources = &sources;
        services.scheduler = &scheduler;
        services.translate = english();
        // This takes the place of the real sheet: it sets the switch and then answers at once. It
        // captures locals by reference, and they outlive the probe, which is declared after them.
        services.sheet = [&](QQuickItem*, ScreenSharePickerModel* model)
            -> QCoro::Task<std::optional<QVariant>> {
            shown = true;
            // Set before the dismissal below, so the dismissed row really leaves with its switch
            // on.
            model->setWithAudio(audioOn);
            if (chooseRow < 0)
                co_return std::nullopt;
            co_return QVariant(model->sourceIdAt(chooseRow));
        };
        TaskProbe<std::optional<ScreenShareChoice>> probe(
            showScreenSharePicker(&view, services, allowAudio));
        QVERIFY(runEventsUntil([&] { return probe.done(); }));
        QCOMPARE(shown, sheetShown);
        const std::optional<ScreenShareChoice> choice = probe.value();
        // Two levels of optional are at work: an empty outer one means dismissed, while an outer
        // value without a source id means the default screen.
        QCOMPARE(choice.has_value(), answered);
        if (choice) {
            QCOMPARE(choice->sourceId.value_or(QString()), sourceId);
            // The line above reads a missing id and an empty id alike, so this one makes sure that
            // the id is really absent.
            QCOMPARE(choice->sourceId.has_value(), !sourceId.isEmpty());
            QCOMPARE(choice->withAudio, withAudio);
        }
        if (listFails)
            QVERIFY(!logs.linesContaining(
                             QStringLiteral("[通话] 取可共享的屏幕/窗口列表失败（当没有）：no display"))
                         .isEmpty());
    }

    // Through the desktop call page in a window: the share button opens the
    // picker sheet over the page, its rows show their thumbnails, and a row
    // starts the share with that source.
    void pickerOverTheCallPage()
    {
        CallScreenWindow w;
        // The sources share the clock of the window's harness, so advancing the harness also moves
        // the times they record.
        FakeSources sources(w.harness.clock());
        FakeSources* fake = &sources;
        fake->list = {screen("0"), window("11", "Editor"), window("12", "Terminal")};
        fake->answers.insert(QStringLiteral("0"), {pngOf(QColor(0x30, 0x90, 0xE0))});
        // The Editor row gets nothing at first and needs one retry, while the Terminal row fails
        // and must not get one.
        fake->answers.insert(QStringLiteral("11"), {QVariant(QByteArray()), pngOf(Qt::darkGreen)});
        fake->answers.insert(QStringLiteral("12"), {QStringLiteral("fail")});
        // Replaced before the page is created, so the picker it opens later finds the fake sources
        // in the container.
        w.context->container().overrideInstance<ScreenShareSources>(screenShareSourcesProvider,
                                                                     sources);
        CallDesktopPageModel model;
        CallViewState state = callState(CallPhase::connected, true, 40);
        state.canShareScreen = true;
        model.setViewState(state);
        model.setScreenShareOffered(true);
        QSignalSpy share(&model, &CallDesktopPageModel::screenShare);
        QString error;
        auto root = w.create(R"QML(
import QtQuick
import Tessaro
Window {
    width: 600; height: 700; visible: true; color: "black"
    property CallDesktopPageModel pageModel
    CallDesktopPage { objectName: "page"; anchors.fill: parent; model: pageModel }
}
)QML",
                             {{QStringLiteral("pageModel"), QVariant::fromValue(&model)}}, &error);
        QVERIFY2(root, qPrintable(error));
        auto* window = qobject_cast<QQuickWindow*>(root.get());
        // Items have no dependable place to click until the window has been laid out and drawn
        // once.
        QVERIFY(waitForFirstFrame(window));
        QVERIFY(tapItem(findItem(window, QStringLiteral("callButton_share"))));
        QVERIFY(runEventsUntil([&] { return model.picker() != nullptr; }));
        // One ask for each of the three rows shows that they were all displayed. It is awaited
        // before time moves, so that the retry is counted from the first answer.
        QVERIFY(runEventsUntil([&] { return fake->asks.size() == 3; }));
        // Exactly the retry delay: the Editor row's second ask falls due now and brings the green
        // picture.
        w.harness.advance(250);
        QVERIFY(runEventsUntil([&] {
            return model.picker()->data(model.picker()->index(1),
                                        ScreenSharePickerModel::HasThumbnailRole).toBool();
        }));
        QCOMPARE(fake->asksOf(QStringLiteral("12")), 1);
        QVERIFY(runEventsUntil([] { return true; }, 20));
        saveGrab(window, QStringLiteral("call-screen-share-picker"));
        QQuickItem* row = findItem(window, QStringLiteral("screenShareRow_1"));
        QCOMPARE(row->property("rowLabel").toString(), QStringLiteral("Editor"));
        // The switch is tapped first because a tap on a row ends the picker. The test expects
        // sound afterwards, so the switch has to start off.
        QVERIFY(tapItem(findItem(window, QStringLiteral("screenShareAudioSwitch"))));
        QVERIFY(tapItem(row));
        QVERIFY(runEventsUntil([&] { return share.count() == 1; }));
        QCOMPARE(share.at(0).at(0), QVariant(QStringLiteral("11")));
        QCOMPARE(share.at(0).at(1).toBool(), true);
        // The model must let go of its picker once the choice is made, not just hide the sheet.
        QVERIFY(runEventsUntil([&] { return model.picker() == nullptr; }));
    }
};

// The macro writes main() for this class. The moc output is included below it because a class with
// Q_OBJECT in a .cpp file has no header for moc to work from.
QTEST_MAIN(TestScreenSharePicker)
#include "tst_screen_share_picker.moc"
