// Ann and Bob in a video call on one fake server, every packet of their
// media crossing a gate on loopback: Bob's packets stop. Ann's call shows
// that it reconnects, then ends as a failed connection ends; Bob's call
// ends on her hang-up. Once with the media in the main window, once in the
// call windows, as the product runs.
#include "call_network.h"
#include "call_screen_fixture.h"
#include "ice_packet_gate.h"
#include "qml_harness.h"

#include "core/i18n/app_i18n.h"
#include "core/platform/time_providers.h"
#include "core/platform/window_context.h"
#include "core/platform/window_hub.h"
#include "core/router/app_router.h"
#include "domain/call/call_signal.h"
#include "domain/call/call_window_transport.h"
#include "features/call/desktop_call_window_model.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;

namespace {

PeerSilenceBounds quietBounds()
{
    PeerSilenceBounds bounds;
    bounds.checkEveryMs = 500;
    bounds.quietAfterMs = 2'000;
    bounds.lostAfterMs = 6'000;
    return bounds;
}

// The item by name where the client's call shows: its call window, else the
// page on top of its main window.
QQuickItem* shownItem(CallClient& client, bool inWindow, const QString& name)
{
    if (!inWindow)
        return client.inTop(name);
    QQuickWindow* window = callWindowOf(client);
    return window && window->isVisible() ? findItem(window, name) : nullptr;
}

QString shownText(CallClient& client, bool inWindow, const QString& name)
{
    QQuickItem* item = shownItem(client, inWindow, name);
    return item && item->isVisible() ? item->property("text").toString() : QString();
}

void saveShown(CallClient& client, bool inWindow, const QString& name)
{
    const QString folder = qEnvironmentVariable("TESSARO_SHOT_DIR");
    QQuickWindow* window = inWindow ? callWindowOf(client) : client.window();
    if (folder.isEmpty() || !window)
        return;
    QDir().mkpath(folder);
    window->grabWindow().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

} // namespace

class TestCallQuietPeer : public QObject {
    Q_OBJECT

private slots:
    void aPeerThatStopsAnsweringEndsTheCall_data()
    {
        QTest::addColumn<bool>("inWindow");
        QTest::newRow("media in the main window") << false;
        QTest::newRow("media in the call windows") << true;
    }

    void aPeerThatStopsAnsweringEndsTheCall()
    {
        QFETCH(bool, inWindow);
        // Every candidate crosses the gate: the media have no other path.
        IcePacketGate gate;
        CallNetwork net;
        QVERIFY(net.startServer());
        CallClient& ann = net.add(QStringLiteral("ann"), QStringLiteral("Ann"));
        CallClient& bob = net.add(QStringLiteral("bob"), QStringLiteral("Bob"));
        net.calls.rewriteRelayed([&](const QString& from, QJsonObject request) {
            if (request.value(u"event").toString() != u"iceCandidate")
                return request;
            QJsonObject candidate = decodeIceCandidate(request.value(u"iceCandidate"));
            candidate.insert(QStringLiteral("candidate"),
                             gate.pass(from == ann.userId ? IcePacketGate::a : IcePacketGate::b,
                                       candidate.value(u"candidate").toString()));
            request.insert(QStringLiteral("iceCandidate"), encodeIceCandidate(candidate));
            return request;
        });
        for (CallClient* client : {&ann, &bob}) {
            client->peerSilence = quietBounds();
            // Media in the call windows: on test patterns, with the short bounds.
            if (inWindow)
                QVERIFY(useCallWindowsWithEngines(*client, [](WindowContainer& c) {
                    return testPatternEngine(c.read(schedulerProvider), false, quietBounds());
                }));
            QVERIFY(client->start(net.server.origin(), net.sessions, client->userId,
                                  client == &ann ? QStringLiteral("Ann") : QStringLiteral("Bob")));
        }
        QVERIFY(net.waitAllHome());

        callFromChat(ann, bob, QStringLiteral("Bob"), true);
        QVERIFY(net.waitFor([&] { return ann.phase() == CallPhase::outgoing && bob.phase() == CallPhase::incoming; }));
        const QString answer = inWindow ? QStringLiteral("callButton_answer") : QStringLiteral("callControl_answer");
        QVERIFY(net.waitFor([&] { return shownItem(bob, inWindow, answer) != nullptr; }));
        QVERIFY(tapItem(shownItem(bob, inWindow, answer)));
        QVERIFY(net.waitFor([&] { return ann.phase() == CallPhase::connected && bob.phase() == CallPhase::connected; }));
        QVERIFY(net.waitFor([&] { return ann.controller().state().hasRemoteStream; }));
        QVERIFY(gate.passed(IcePacketGate::a) > 0 && gate.passed(IcePacketGate::b) > 0);
        QVERIFY(!ann.controller().state().reconnecting);

        // Bob's packets stop, as when his machine sleeps.
        const FakeClock& annClock = ann.harness.clock();
        const qint64 stopped = annClock.nowMs();
        gate.setDrop(IcePacketGate::b, IcePacketGate::Drop::everything);
        const QString status = inWindow ? QStringLiteral("callStatusText") : QStringLiteral("callPhoneStatus");
        const QString reconnecting = ann.main->container().read(appI18nProvider).t(
            QStringLiteral("call.reconnecting"), {{QStringLiteral("name"), QStringLiteral("Bob")}});
        QVERIFY(net.waitFor([&] { return shownText(ann, inWindow, status) == reconnecting; }));
        const qint64 shownAfter = annClock.nowMs() - stopped;
        QVERIFY2(shownAfter >= quietBounds().quietAfterMs && shownAfter <= 5'000,
                 qPrintable(QString::number(shownAfter)));
        QCOMPARE(ann.phase(), CallPhase::connected);
        saveShown(ann, inWindow, inWindow ? QStringLiteral("call_window_reconnecting")
                                          : QStringLiteral("call_reconnecting_500"));

        // Nothing came back within the bound: the call ends as a failed
        // connection does, with one hang-up from Ann.
        QVERIFY(net.waitFor([&] { return ann.phase() != CallPhase::connected; }));
        const qint64 endedAfter = annClock.nowMs() - stopped;
        QVERIFY2(endedAfter >= quietBounds().lostAfterMs &&
                     endedAfter <= quietBounds().lostAfterMs + 3 * quietBounds().checkEveryMs,
                 qPrintable(QString::number(endedAfter)));
        QVERIFY(!ann.controller().state().reconnecting);
        const QString disconnected =
            ann.main->container().read(appI18nProvider).t(QStringLiteral("network.disconnect"));
        QVERIFY2(net.waitFor([&] { return ann.toasts().contains(disconnected); }),
                 qPrintable(ann.toasts().join(u" | ")));
        QVERIFY(net.waitFor([&] { return !postedBy(net, ann.userId, QStringLiteral("hangup")).isEmpty(); }));
        const QList<QJsonObject> hangups = postedBy(net, ann.userId, QStringLiteral("hangup"));
        QCOMPARE(hangups.size(), 1);
        QCOMPARE(hangups.first().value(u"code").toInteger(), 906);

        // Bob, who heard Ann all along, ends on her hang-up and sends none.
        QVERIFY(net.waitFor([&] { return timelineHas(bob, QStringLiteral("收到信令：hangup（code=906）")); }));
        QVERIFY(net.waitFor([&] { return bob.phase() == CallPhase::idle || bob.phase() == CallPhase::ended; }));
        QVERIFY(!timelineHas(bob, QStringLiteral("对方没有回应了")));
        QVERIFY(postedBy(net, bob.userId, QStringLiteral("hangup")).isEmpty());
        QVERIFY(net.waitFor([&] { return !shownItem(ann, inWindow, status); }));
    }
};

QTEST_MAIN(TestCallQuietPeer)
#include "tst_call_quiet_peer.moc"
