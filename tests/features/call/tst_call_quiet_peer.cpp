// Ann and Bob in a video call on one fake server, every packet of their
// media crossing a gate on loopback: Bob's packets stop, while Ann's still
// reach him. Ann no longer hears Bob and Bob's checks go unanswered, so both
// calls show that they reconnect, then end as a failed connection ends,
// leaving the one call record. Once with the media in the main window, once
// in the call windows, as the product runs.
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

#include <array>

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

        // Bob's packets stop, as when his uplink fails; Ann's go on reaching him.
        std::array<CallClient*, 2> sides{&ann, &bob};
        std::array<qint64, 2> stopped{};
        for (int i = 0; i < 2; ++i)
            stopped[i] = sides[i]->harness.clock().nowMs();
        gate.setDrop(IcePacketGate::b, IcePacketGate::Drop::everything);
        const QString status = inWindow ? QStringLiteral("callStatusText") : QStringLiteral("callPhoneStatus");
        const auto textOf = [](CallClient& client, const QString& key, const QString& peer) {
            return client.main->container().read(appI18nProvider).t(key, {{QStringLiteral("name"), peer}});
        };
        const std::array<QString, 2> reconnecting{textOf(ann, QStringLiteral("call.reconnecting"), QStringLiteral("Bob")),
                                                  textOf(bob, QStringLiteral("call.reconnecting"), QStringLiteral("Ann"))};
        // When each side first showed it reconnects, and when its call ended.
        std::array<qint64, 2> shownAfter{-1, -1};
        std::array<qint64, 2> endedAfter{-1, -1};
        std::array<bool, 2> connectedWhenShown{};
        const auto note = [&] {
            for (int i = 0; i < 2; ++i) {
                const qint64 now = sides[i]->harness.clock().nowMs() - stopped[i];
                if (shownAfter[i] < 0 && shownText(*sides[i], inWindow, status) == reconnecting[i]) {
                    shownAfter[i] = now;
                    connectedWhenShown[i] = sides[i]->phase() == CallPhase::connected;
                }
                if (endedAfter[i] < 0 && sides[i]->phase() != CallPhase::connected)
                    endedAfter[i] = now;
            }
        };
        QVERIFY(net.waitFor([&] {
            note();
            return shownAfter[0] >= 0 && shownAfter[1] >= 0;
        }));
        saveShown(ann, inWindow, inWindow ? QStringLiteral("call_window_reconnecting")
                                          : QStringLiteral("call_reconnecting_500"));
        // Nothing came back within the bound: both calls end as a failed
        // connection does.
        QVERIFY(net.waitFor([&] {
            note();
            return endedAfter[0] >= 0 && endedAfter[1] >= 0;
        }));
        // The bounds count from the last report that told of progress, which
        // may have come up to a look and a report's interval before the stop.
        const qint64 slack = 2 * quietBounds().checkEveryMs;
        for (int i = 0; i < 2; ++i) {
            QVERIFY2(shownAfter[i] >= quietBounds().quietAfterMs - slack && shownAfter[i] <= 5'000,
                     qPrintable(QStringLiteral("%1 shown after %2").arg(i).arg(shownAfter[i])));
            QVERIFY(connectedWhenShown[i]);
            QVERIFY2(endedAfter[i] >= quietBounds().lostAfterMs - slack &&
                         endedAfter[i] <= quietBounds().lostAfterMs + 3 * quietBounds().checkEveryMs,
                     qPrintable(QStringLiteral("%1 ended after %2").arg(i).arg(endedAfter[i])));
            QVERIFY(!sides[i]->controller().state().reconnecting);
            QVERIFY(timelineHas(*sides[i], QStringLiteral("对方没有回应了")));
        }

        // Whoever gave up first hung up with 906 and was told the network
        // dropped; the other side may have ended on that hang-up before its
        // own watch did. Either way one hang-up each at most, and one record.
        QVERIFY(net.waitFor([&] {
            return !postedBy(net, ann.userId, QStringLiteral("hangup")).isEmpty() ||
                   !postedBy(net, bob.userId, QStringLiteral("hangup")).isEmpty();
        }));
        net.pass(2 * quietBounds().checkEveryMs);
        for (CallClient* side : sides) {
            const QList<QJsonObject> hangups = postedBy(net, side->userId, QStringLiteral("hangup"));
            QVERIFY(hangups.size() <= 1);
            if (hangups.isEmpty())
                continue;
            QCOMPARE(hangups.first().value(u"code").toInteger(), 906);
            const QString disconnected =
                side->main->container().read(appI18nProvider).t(QStringLiteral("network.disconnect"));
            QVERIFY2(net.waitFor([&] { return side->toasts().contains(disconnected); }),
                     qPrintable(side->toasts().join(u" | ")));
        }
        int records = 0;
        for (const FakeChatState::Message& m : net.chat.messages())
            records += m.type == u"webrtc" ? 1 : 0;
        QCOMPARE(records, 1);
        for (CallClient* side : sides)
            QVERIFY(net.waitFor([&] { return !shownItem(*side, inWindow, status); }));
    }
};

QTEST_MAIN(TestCallQuietPeer)
#include "tst_call_quiet_peer.moc"
