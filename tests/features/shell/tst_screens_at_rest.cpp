// A screen where nothing changes draws nothing: each main screen of the real
// main window is brought to rest, then fake time passes for a second, for
// its timers and Qt's animations alike, and the window's swapped frames are
// counted. An animation left running behind a hidden item redraws the
// window on every frame for ever, and shows here as frames.

#include "rest_screens.h"

#include <QQuickWindow>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;

class TestScreensAtRest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // An update request is served on the next turn of the event loop,
        // not after a few milliseconds of the machine's own time.
        qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
    }

    // Nothing on screen moves: not one frame. A call screen's clocks (its
    // running time, and the group call page's own refresh) turn once a
    // second, and each turn costs at most one frame.
    void aScreenAtRestSwapsNoFrame_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<int>("width");
        for (const QString& screen : RestScreens::kScreens) {
            QTest::addRow("%s, 1200 px", qPrintable(screen)) << screen << 1200;
            if (screen == u"chat" || screen == u"call")
                QTest::addRow("%s, 500 px", qPrintable(screen)) << screen << 500;
        }
    }
    void aScreenAtRestSwapsNoFrame()
    {
        QFETCH(QString, screen);
        QFETCH(int, width);
        RestScreens rig;
        QVERIFY(rig.start(width));
        QVERIFY(rig.show(screen));
        rig.bringToRest();
        const SwappedFrames seen = rig.framesOver(1000);
        rig.saveScreenShot(QStringLiteral("rest-%1-%2").arg(QString(screen).replace(u' ', u'-')).arg(width));
        if (screen == u"group call" || screen == u"call") {
            QVERIFY2(seen.ticks >= 1, "the call's clock did not turn");
            QVERIFY2(seen.frames <= seen.ticks,
                     qPrintable(QStringLiteral("%1 frames for %2 ticks").arg(seen.frames).arg(seen.ticks)));
        } else {
            QCOMPARE(seen.frames, 0);
        }
    }

    // An own row on its way shows the turning mark, which draws frames;
    // once the row is sent the chat is at rest again.
    void theSendingMarkTurnsOnlyWhileSending()
    {
        RestScreens rig;
        QVERIFY(rig.start(1200));
        QVERIFY(rig.show(QStringLiteral("chat")));
        QVERIFY(rig.sendHeld(QStringLiteral("On its way")));
        const SwappedFrames sending = rig.framesOver(1000);
        rig.saveShot(QStringLiteral("rest-chat-sending-1200"));
        QVERIFY2(sending.frames >= 10, qPrintable(QString::number(sending.frames)));
        QVERIFY(rig.releaseSend(QStringLiteral("On its way")));
        rig.bringToRest();
        QCOMPARE(rig.framesOver(1000).frames, 0);
        rig.saveShot(QStringLiteral("rest-chat-sent-1200"));
    }
};

QTEST_MAIN(TestScreensAtRest)
#include "tst_screens_at_rest.moc"
