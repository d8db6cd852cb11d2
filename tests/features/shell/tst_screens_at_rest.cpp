// A screen where nothing changes draws nothing: each main screen of the real
// main window is brought to rest, then fake time passes for a second, for
// its timers and Qt's animations alike, and the window's swapped frames are
// counted. An animation left running behind a hidden item redraws the
// window on every frame for ever, and shows here as frames.

#include "qml_harness.h"
#include "rest_screens.h"

#include <QImage>
#include <QQuickItem>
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
            // The news list is a window of its own on the wide desktop, a
            // page of the main window in the narrow layout.
            if (screen == u"chat" || screen == u"call" || screen == u"news")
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

    // While the news list updates, its bar's spinner turns where it is seen;
    // once the last feed answered, the spinner is gone and stopped, and the
    // list is at rest.
    void theNewsSpinnerTurnsOnlyWhileUpdating_data()
    {
        QTest::addColumn<int>("width");
        QTest::addRow("news window") << 1200;
        QTest::addRow("news page, 500 px") << 500;
    }
    void theNewsSpinnerTurnsOnlyWhileUpdating()
    {
        QFETCH(int, width);
        RestScreens rig;
        QVERIFY(rig.start(width));
        rig.server.holdNext(rig.news->feedPath(QStringLiteral("xinghua")));
        QVERIFY(rig.openNews());
        QVERIFY(rig.runUntil([&] { return rig.server.heldCount() == 1; }));
        QVERIFY(findShownItem(rig.screenWindow(), QStringLiteral("newsUpdating")));
        QQuickItem* spinner = rig.newsSpinner();
        QVERIFY(spinner && spinner->isVisible());
        const SwappedFrames updating = rig.framesOver(1000);
        rig.saveScreenShot(QStringLiteral("rest-news-updating-%1").arg(width));
        QVERIFY2(updating.frames >= 10, qPrintable(QString::number(updating.frames)));
        // The frames it costs show: the turning arc is drawn in the accent
        // green where the spinner stands.
        const int green = accentPixels(rig.screenWindow(), spinner);
        QVERIFY2(green >= 10, qPrintable(QString::number(green)));

        QCOMPARE(rig.server.releaseHeld(), 1);
        QVERIFY(rig.newsUpdated());
        rig.bringToRest();
        QCOMPARE(rig.framesOver(1000).frames, 0);
        QVERIFY(!rig.newsSpinner()->isVisible());
    }

private:
    // Pixels in the item's place on a grab of the window that are the
    // accent green, or close to it where the edges are smoothed.
    static int accentPixels(QQuickWindow* window, QQuickItem* item)
    {
        const QImage shot = window->grabWindow();
        const qreal scale = shot.width() / qreal(window->width());
        const QRect area = QRectF(item->mapRectToScene(item->boundingRect()).topLeft() * scale,
                                  item->size() * scale)
                               .toAlignedRect()
                               .intersected(shot.rect());
        int green = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                green += c.green() - c.red() > 60 && c.green() - c.blue() > 30 ? 1 : 0;
            }
        }
        return green;
    }
};

QTEST_MAIN(TestScreensAtRest)
#include "tst_screens_at_rest.moc"
