/*
 * Drives the call state machine through whole calls and single signals, checking phases, end codes
 * and emitted effects. Each input to a CallMachine changes its session and lock and returns a list
 * of effects; the machine itself sends nothing. In the larger tests a CallRelayRig carries those
 * effects out, queues the signals and delivers them to the other devices on flush(). Smaller tests
 * talk to one machine directly and inspect the returned outcome. The session describes the current
 * call, while the lock says whether the user's line is taken and can outlast the session.
 */
#include "call_relay_rig.h"
#include "domain/call/call_machine.h"

#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;
using tessaro::CallEffect;
using tessaro::CallMachine;
using tessaro::CallPhase;
using tessaro::CallSignal;
using tessaro::CallStart;
using tessaro::test::CallRelayRig;
using Kind = tessaro::CallEffect::Kind;
using Device = tessaro::test::CallRelayRig::Device;

namespace {

// A signal as the server relays it.
QJsonObject frame(const QString& from, const QString& callId, const QString& event,
                  qint64 code = 0, const QString& msgId = {})
{
    // The call's own id and the message id are separate fields, the sender is nested under
    // "fromUser", and the event name and code are nested under "extends".
    return {{u"id"_s, callId},
            {u"msg_id"_s, msgId},
            {u"type"_s, u"webrtc"_s},
            {u"fromUser"_s, QJsonObject{{u"id"_s, from}}},
            {u"extends"_s, QJsonObject{{u"event"_s, event}, {u"code"_s, code}}}};
}

// Goes through the real parser, so a machine fed directly sees the same signal as one behind the
// relay. The message id is left empty; a test that needs one sets it on the result.
CallSignal signalOf(const QString& from, const QString& callId, const QString& event,
                    qint64 code = 0)
{
    return tessaro::parseCallSignal(frame(from, callId, event, code));
}

// Keeps the order of the effects, so comparing the result also checks the sequence, and an extra
// or missing effect fails too.
QList<Kind> kindsOf(const QList<CallEffect>& effects)
{
    QList<Kind> kinds;
    for (const CallEffect& effect : effects)
        kinds.append(effect.kind);
    return kinds;
}

// Starts a call from caller to callee and lets it ring.
void ring(CallRelayRig& rig, Device& caller, const Device& callee, qint64 type = 0)
{
    rig.run(caller, caller.machine.start(rig.startOf(callee, type)));
    // A failing QVERIFY in a helper marks the test as failed but returns only from the helper, so
    // the calling test goes on with its next line.
    QVERIFY(rig.flush());
}

// A call from caller to callee, answered and connected on both sides.
void establish(CallRelayRig& rig, Device& caller, Device& callee)
{
    ring(rig, caller, callee);
    rig.run(callee, callee.machine.accept());
    // Delivers everything the acceptance sets off: the callee's acceptRtc, then the caller's
    // offer, then the callee's answer. It must finish before the media are reported as connected.
    QVERIFY(rig.flush());
    rig.run(caller, caller.machine.localIceCandidate(
                        {{u"candidate"_s, u"candidate:1 1 udp 1 127.0.0.1 5000 typ host"_s},
                         {u"sdpMid"_s, u"0"_s},
                         {u"sdpMLineIndex"_s, 0}}));
    QVERIFY(rig.flush());
    // The exchange of signals alone only gets a side to connecting. Each machine has to be told
    // about its own media before it counts as connected.
    rig.run(caller, caller.machine.mediaConnected());
    rig.run(callee, callee.machine.mediaConnected());
    QCOMPARE(caller.session().phase, CallPhase::connected);
    QCOMPARE(callee.session().phase, CallPhase::connected);
}

// Asks for a new call without running the returned effects, so the peer never hears of it. A free
// line yields just the request for local media, whereas a refusal yields a toast. The reset wipes
// the session, so a test must check the ended call's phase and code before calling this.
bool canCallAgain(CallRelayRig& rig, Device& device, const Device& peer)
{
    const auto outcome = device.machine.start(rig.startOf(peer));
    device.machine.reset();
    return kindsOf(outcome.effects) == QList<Kind>{Kind::RequestLocalMedia};
}

} // namespace

// Each test builds its own rig or machines, so no session or lock carries over from one test to
// the next.
class TestCallMachine : public QObject {
    Q_OBJECT

private slots:
    void fullCallOverTheRelay()
    {
        CallRelayRig rig;
        Device& a = rig.add(u"a"_s);
        Device& b = rig.add(u"b"_s);

        ring(rig, a, b, 1);
        QCOMPARE(a.session().phase, CallPhase::outgoing);
        QCOMPARE(b.session().phase, CallPhase::incoming);
        QCOMPARE(b.session().peerId, u"a"_s);
        QCOMPARE(b.session().peerName, u"name-a"_s);
        QCOMPARE(b.session().type, 1);
        QCOMPARE(b.session().id, a.session().id);
        // The server's id for the call is unknown when dialling starts and is learned from the
        // relay. Both sides must end up with the same one.
        QVERIFY(!a.session().serverId.isEmpty());
        QCOMPARE(b.session().serverId, a.session().serverId);
        QCOMPARE(kindsOf(b.effects), QList<Kind>{Kind::PlayRingtone});
        // While b rings, its line is already taken, and the holder is the user who called.
        QCOMPARE(b.machine.lock().holder(), u"a"_s);

        rig.run(b, b.machine.accept());
        QVERIFY(rig.flush());
        // The offer follows the callee's acceptRtc; it doesn't go out together with the
        // invitation.
        QCOMPARE(a.sent, (QStringList{u"calling"_s, u"offer"_s}));
        QCOMPARE(b.sent, (QStringList{u"acceptRtc"_s, u"answer"_s}));
        QCOMPARE(a.count(Kind::ApplyRemoteAnswer), 1);
        QCOMPARE(a.session().phase, CallPhase::connecting);

        // This candidate has no sdpMLineIndex, to see how a missing index travels through the
        // relay.
        rig.run(b, b.machine.localIceCandidate({{u"candidate"_s, u"candidate:2 typ host"_s},
                                                {u"sdpMid"_s, u"1"_s}}));
        QVERIFY(rig.flush());
        QCOMPARE(a.effects.last().kind, Kind::AddIceCandidate);
        QCOMPARE(a.effects.last().candidate.value(u"sdpMid").toString(), u"1"_s);
        // The index arrives as an explicit null: an absent key would read as Undefined, which
        // isn't equal to the Null of a default QJsonValue.
        QCOMPARE(a.effects.last().candidate.value(u"sdpMLineIndex"), QJsonValue());

        rig.run(a, a.machine.mediaConnected());
        rig.run(b, b.machine.mediaConnected());
        for (int second = 1; second <= 3; ++second) {
            rig.run(a, a.machine.tick(second));
            rig.run(b, b.machine.tick(second));
        }
        rig.run(a, a.machine.hangup());
        QVERIFY(rig.flush());
        QCOMPARE(a.session().phase, CallPhase::ended);
        // Hanging up an established call gives 906, and the peer takes over the same code from the
        // signal.
        QCOMPARE(a.session().code, 906);
        QCOMPARE(b.session().phase, CallPhase::ended);
        QCOMPARE(b.session().code, 906);
        QCOMPARE(b.effects.last().kind, Kind::EndCall);
        QVERIFY(a.toasts().isEmpty());
        QVERIFY(b.toasts().isEmpty());
        QVERIFY(!a.machine.lock().isLocked());
        QVERIFY(!b.machine.lock().isLocked());
        // These come last because each check resets the machine it asks.
        QVERIFY(canCallAgain(rig, a, b));
        QVERIFY(canCallAgain(rig, b, a));
    }

    void theHangupCarriesTheCallTime()
    {
        CallRelayRig rig;
        Device& a = rig.add(u"a"_s);
        Device& b = rig.add(u"b"_s);
        establish(rig, a, b);
        for (int second = 1; second <= 5; ++second)
            rig.run(a, a.machine.tick(second));
        // A clock set back takes no time off the call.
        rig.run(a, a.machine.tick(3));
        rig.run(a, a.machine.hangup());
        // The hang-up is the last thing a has run, and it produced four effects with the signal in
        // front, so the signal sits fourth from the end.
        const CallEffect& hangup = a.effects.at(a.effects.size() - 4);
        QCOMPARE(hangup.request.value(u"event").toString(), u"hangup"_s);
        // Five ticks make five seconds, and the later tick(3) must not bring the value down.
        QCOMPARE(hangup.request.value(u"callTime").toInteger(), 5);
        QCOMPARE(hangup.request.value(u"code").toInteger(), 906);
        QCOMPARE(hangup.request.value(u"sdp").toString(), QString());
    }

    void refusalEndsBothWithoutAToast()
    {
        CallRelayRig rig;
        Device& a = rig.add(u"a"_s);
        Device& b = rig.add(u"b"_s);
        ring(rig, a, b);
        // Hanging up while the call still rings is a refusal and carries 903, not the 906 of an
        // established call.
        rig.run(b, b.machine.hangup());
        QVERIFY(rig.flush());
        QCOMPARE(b.session().code, 903);
        QCOMPARE(a.session().phase, CallPhase::ended);
        QCOMPARE(a.session().code, 903);
        QVERIFY(a.toasts().isEmpty());
        QVERIFY(canCallAgain(rig, a, b));
        QVERIFY(canCallAgain(rig, b, a));
    }

    void aBusyPeerEndsTheCallWithATooBusyToast()
    {
        CallRelayRig rig;
        Device& a = rig.add(u"a"_s);
        Device& b = rig.add(u"b"_s);
        Device& c = rig.add(u"c"_s);
        // b has to be in a call with c before a dials, so that a's invitation finds the line
        // taken.
        establish(rig, b, c);

        ring(rig, a, b);
        // b answers the invitation with busy by itself, and a ends with 907. b's running call with
        // c is not touched.
        QCOMPARE(b.sent.last(), u"busy"_s);
        QCOMPARE(a.session().phase, CallPhase::ended);
        QCOMPARE(a.session().code, 907);
        QCOMPARE(a.toasts(), QStringList{u"message.toBusy"_s});
        QCOMPARE(b.session().phase, CallPhase::connected);
        QCOMPARE(c.session().phase, CallPhase::connected);
        // a's line is free: only the peer was busy.
        QVERIFY(!a.machine.lock().isLocked());
    }

    void crossingCallsBothEndBusy()
    {
        CallRelayRig rig;
        Device& a = rig.add(u"a"_s);
        Device& b = rig.add(u"b"_s);
        rig.run(a, a.machine.start(rig.startOf(b)));
        rig.run(b, b.machine.start(rig.startOf(a)));
        // Both sides dialled before anything was delivered, so the two invitations cross in the
        // queue. Each machine rejects the other's invitation as busy and then ends its own call on
        // the busy it receives, which is why there is one busy and one toast per side.
        QVERIFY(rig.flush());
        QCOMPARE(a.session().phase, CallPhase::ended);
        QCOMPARE(b.session().phase, CallPhase::ended);
        QCOMPARE(a.toasts(), QStringList{u"message.toBusy"_s});
        QCOMPARE(b.toasts(), QStringList{u"message.toBusy"_s});
        QCOMPARE(a.sentCount(u"busy"_s), 1);
        QCOMPARE(b.sentCount(u"busy"_s), 1);
        QVERIFY(canCallAgain(rig, a, b));
        QVERIFY(canCallAgain(rig, b, a));
    }

    // A peer that comes online may have missed what was sent before, so the machine repeats its
    // last step: the invitation while ringing, the offer while connecting. Both repeats are
    // limited, so a peer that keeps reconnecting doesn't cause endless sending.
    void peerOnlineResendsCallingThreeTimesAndTheOfferTwice()
    {
        CallRelayRig rig;
        Device& a = rig.add(u"a"_s);
        Device& b = rig.add(u"b"_s);
        ring(rig, a, b);
        // Five notices give only three repeats, so together with the first invitation four are
        // sent.
        for (int i = 0; i < 5; ++i)
            rig.run(a, a.machine.peerOnline(u"b"_s));
        rig.run(a, a.machine.peerOnline(u"someone-else"_s));
        QCOMPARE(a.sentCount(u"calling"_s), 1 + 3);
        QVERIFY(rig.flush());
        // Repeated invitations of the same call only ring once.
        QCOMPARE(b.count(Kind::PlayRingtone), 1);
        // b must not take a repeated invitation for a second call and answer it with busy.
        QVERIFY(b.sent.isEmpty());

        rig.run(b, b.machine.accept());
        // b's acceptRtc reaches a; a's offer waits in the queue, unanswered.
        QVERIFY(rig.deliverOne());
        QCOMPARE(a.session().phase, CallPhase::connecting);
        // An empty user id is accepted as news about the peer here. Four notices give two repeats,
        // so three offers in all.
        for (int i = 0; i < 4; ++i)
            rig.run(a, a.machine.peerOnline(QString()));
        QCOMPARE(a.sentCount(u"offer"_s), 1 + 2);
        QVERIFY(rig.flush());
        // Several offers were delivered, so more than one answer may come back; the test only
        // needs one to have been applied.
        QVERIFY(a.count(Kind::ApplyRemoteAnswer) >= 1);
        const int offers = a.sentCount(u"offer"_s);
        rig.run(a, a.machine.peerOnline(u"b"_s));
        QCOMPARE(a.sentCount(u"offer"_s), offers);
    }

    void theCalleesOtherDeviceStopsRingingAndKeepsTheLineUntilTheEnd()
    {
        CallRelayRig rig;
        Device& a = rig.add(u"a"_s);
        // Two devices under the same user id. The relay delivers to both, and each also hears what
        // the other one sends.
        Device& b1 = rig.add(u"b"_s);
        Device& b2 = rig.add(u"b"_s);
        ring(rig, a, b1);
        QCOMPARE(b2.session().phase, CallPhase::incoming);

        rig.run(b1, b1.machine.accept());
        QVERIFY(rig.flush());
        // Once b1 has accepted, b2 ends its session with 904, "answered elsewhere" in effect,
        // without sending anything or showing a toast.
        QCOMPARE(b2.session().phase, CallPhase::ended);
        QCOMPARE(b2.session().code, 904);
        QVERIFY(b2.sent.isEmpty());
        QVERIFY(b2.toasts().isEmpty());
        // b is in a call on the other device.
        rig.run(b2, b2.machine.start(rig.startOf(a)));
        QCOMPARE(b2.toasts(), QStringList{u"message.otherCalling"_s});

        rig.run(a, a.machine.mediaConnected());
        rig.run(b1, b1.machine.mediaConnected());
        rig.run(b1, b1.machine.localIceCandidate({{u"candidate"_s, u"candidate:3 typ host"_s}}));
        QVERIFY(rig.flush());
        QCOMPARE(b1.session().phase, CallPhase::connected);
        // b2 also hears the signals of b1's call and must not answer them, least of all with busy,
        // which would end the call on the other device.
        QVERIFY(b2.sent.isEmpty());

        rig.run(a, a.machine.hangup());
        QVERIFY(rig.flush());
        QCOMPARE(b1.session().code, 906);
        // The end of the call reaches b2 as well, and that releases the line it was still holding.
        QVERIFY(canCallAgain(rig, b2, a));
    }

    void otherOptAnsweredIsIgnoredByTheCalleeInCall()
    {
        CallMachine b(u"b"_s);
        b.remote(signalOf(u"a"_s, u"x"_s, u"calling"_s), false);
        b.accept();
        // 904 under b's own id only reports that b answered, which is true of this very device, so
        // a callee already in the call must not stop. The code 903 below does end it.
        const auto outcome = b.remote(signalOf(u"b"_s, u"x"_s, u"otherOpt"_s, 904), false);
        QVERIFY(outcome.effects.isEmpty());
        QCOMPARE(b.session().phase, CallPhase::connecting);
        const auto refused = b.remote(signalOf(u"b"_s, u"x"_s, u"otherOpt"_s, 903), false);
        QCOMPARE(kindsOf(refused.effects),
                 (QList<Kind>{Kind::StopRingtone, Kind::StopCallTimer, Kind::EndCall}));
    }

    void twoDevicesInTwoCallsNeverTradeBusy()
    {
        CallRelayRig rig;
        Device& a = rig.add(u"a"_s);
        Device& b1 = rig.add(u"b"_s);
        Device& b2 = rig.add(u"b"_s);
        Device& c = rig.add(u"c"_s);
        // Kept offline so that only b1 rings and b2 starts out with a free line.
        b2.online = false;
        establish(rig, a, b1);
        // b's second device comes online and calls c; it hears b1's call echoed.
        b2.online = true;
        // b1 goes offline in turn while b2 sets up its call with c, so it doesn't hear that
        // exchange. Once both are online, each hears echoes of a call that isn't its own.
        b1.online = false;
        establish(rig, b2, c);
        b1.online = true;

        rig.run(b1, b1.machine.localIceCandidate({{u"candidate"_s, u"candidate:9 typ host"_s}}));
        rig.run(b2, b2.machine.localIceCandidate({{u"candidate"_s, u"candidate:8 typ host"_s}}));
        // A candidate from each device and a renewed offer from b1 make echoes for the other b
        // device, and neither may reject them with busy.
        rig.run(b1, b1.machine.localOffer(u"v=0 again"_s));
        QVERIFY(rig.flush());
        QCOMPARE(b1.sentCount(u"busy"_s), 0);
        QCOMPARE(b2.sentCount(u"busy"_s), 0);
        QCOMPARE(b1.session().phase, CallPhase::connected);
        QCOMPARE(b2.session().phase, CallPhase::connected);
        QCOMPARE(a.session().phase, CallPhase::connected);
        QCOMPARE(c.session().phase, CallPhase::connected);
    }

    void aStaleBusyNeverEndsANewCall()
    {
        CallRelayRig rig;
        Device& a = rig.add(u"a"_s);
        Device& b = rig.add(u"b"_s);
        ring(rig, a, b);
        // Saved before the hang-up, because the session then moves on to a new call with a new id.
        const QString oldId = a.session().id;
        rig.run(a, a.machine.hangup());
        QVERIFY(rig.flush());
        a.machine.reset();
        establish(rig, a, b);

        // The sender is the right peer, so only the old call id shows that these signals don't
        // concern the running call.
        rig.inject(a, frame(u"b"_s, oldId, u"busy"_s, 907));
        rig.inject(a, frame(u"b"_s, oldId, u"hangup"_s, 906));
        rig.inject(a, frame(u"b"_s, oldId, u"otherOpt"_s, 903));
        QVERIFY(rig.flush());
        QCOMPARE(a.session().phase, CallPhase::connected);
        QCOMPARE(a.sentCount(u"busy"_s), 0);
    }

    void aThirdUsersSignalForTheCallIsIgnored()
    {
        CallRelayRig rig;
        Device& a = rig.add(u"a"_s);
        Device& b = rig.add(u"b"_s);
        establish(rig, a, b);
        const QString id = a.session().id;
        // Here it is the other way round: the call id is right but the sender is not the peer. The
        // answer is included to check that no second remote answer is applied.
        for (const QString& event : {u"hangup"_s, u"busy"_s, u"otherOpt"_s, u"answer"_s})
            rig.inject(a, frame(u"mallory"_s, id, event, 902));
        QVERIFY(rig.flush());
        QCOMPARE(a.session().phase, CallPhase::connected);
        QCOMPARE(a.count(Kind::ApplyRemoteAnswer), 1);
        QCOMPARE(a.sentCount(u"busy"_s), 0);
    }

    void anUnreachablePeerEndsTheCallAtOnce()
    {
        CallRelayRig rig;
        Device& a = rig.add(u"a"_s);
        Device& b = rig.add(u"b"_s);
        // With b offline the relay reports code 907 back for the invitation. The code is the same
        // as for a busy peer, but the toast tells the user that the peer isn't online.
        b.online = false;
        ring(rig, a, b);
        QCOMPARE(a.session().phase, CallPhase::ended);
        QCOMPARE(a.session().code, 907);
        QCOMPARE(a.toasts(), QStringList{u"message.notOnline"_s});
        QVERIFY(canCallAgain(rig, a, b));
    }

    void aReply907AfterTheEndEndsAgain()
    {
        CallMachine a(u"a"_s);
        a.start({{}, u"b"_s, {}, true, true, 0});
        a.hangup();
        // The server's reply to a signal can arrive after the user has hung up. With 907 the full
        // set of ending effects is emitted once more, and the message id of the reply is still
        // stored as the server id.
        const auto outcome = a.signalAccepted({{u"msg_id"_s, u"r-1"_s},
                                               {u"extends"_s, QJsonObject{{u"code"_s, 907}}}});
        QCOMPARE(kindsOf(outcome.effects), (QList<Kind>{Kind::StopRingtone, Kind::StopCallTimer,
                                                        Kind::ShowToast, Kind::EndCall}));
        QCOMPARE(outcome.session.code, 907);
        QCOMPARE(outcome.session.serverId, u"r-1"_s);
    }

    void onlyDiallingGivesUp()
    {
        CallMachine a(u"a"_s);
        a.start({{}, u"b"_s, {}, true, true, 0});
        // Opening the media moves the call on to dialling, so there is a peer to be told, and the
        // timeout's first effect is a signal with code 902.
        a.mediaReady();
        const auto dialling = a.timeout();
        QCOMPARE(dialling.effects.first().request.value(u"code").toInteger(), 902);
        QCOMPARE(dialling.session.phase, CallPhase::ended);

        CallMachine c(u"a"_s);
        c.start({{}, u"b"_s, {}, true, true, 0});
        // Once the callee has accepted, the phase is connecting, and a dialling timeout that fires
        // late must change nothing.
        c.remote(signalOf(u"b"_s, c.session().id, u"acceptRtc"_s, 904), false);
        QCOMPARE(c.session().phase, CallPhase::connecting);
        QVERIFY(c.timeout().effects.isEmpty());
        QCOMPARE(c.session().phase, CallPhase::connecting);
    }

    // The row names double as the selector: the test compares them as text to choose its branch.
    // Renaming a row means renaming it in the test too, or the call keeps running and the phase
    // check fails.
    void theUserCanCallAgainAfterEveryEnd_data()
    {
        QTest::addColumn<QString>("end");
        for (const char* end : {"local hangup", "peer hangup", "busy after the answer",
                                "other device answered then hung up", "reply 907 in call",
                                "media failure", "ring timeout", "refused",
                                "peer went offline while ringing"})
            QTest::newRow(end) << QString::fromLatin1(end);
    }

    void theUserCanCallAgainAfterEveryEnd()
    {
        QFETCH(QString, end);
        CallMachine b(u"b"_s);
        const QString id = u"call-1"_s;
        // b answers a's call and is in it, offer and answer exchanged.
        b.remote(signalOf(u"a"_s, id, u"calling"_s), false);
        if (end == u"ring timeout") {
            b.ringTimeout();
        } else if (end == u"refused") {
            b.hangup();
        } else if (end == u"peer went offline while ringing") {
            // The first signal ends the ringing but leaves the line held for the other device. It
            // takes the news that the caller went offline to release it, as no hang-up will
            // arrive.
            b.remote(signalOf(u"b"_s, id, u"otherOpt"_s, 904), false);
            b.peerOffline(u"a"_s);
        } else {
            b.accept();
            b.mediaReady();
            b.remote(signalOf(u"a"_s, id, u"offer"_s), false);
            // Makes sure the line was really taken, so that the unlocked check at the end proves a
            // release.
            QVERIFY(b.lock().isLocked());
            if (end == u"local hangup")
                b.hangup();
            else if (end == u"peer hangup")
                b.remote(signalOf(u"a"_s, id, u"hangup"_s, 906), false);
            else if (end == u"busy after the answer")
                b.remote(signalOf(u"a"_s, id, u"busy"_s, 907), false);
            else if (end == u"other device answered then hung up") {
                b.remote(signalOf(u"b"_s, id, u"otherOpt"_s, 903), false);
            } else if (end == u"reply 907 in call")
                b.signalAccepted({{u"extends"_s, QJsonObject{{u"code"_s, 907}}}});
            else if (end == u"media failure")
                b.mediaFailed();
        }
        QCOMPARE(b.session().phase, CallPhase::ended);
        QVERIFY2(!b.lock().isLocked(), qPrintable(b.lock().toString()));
        // Starts straight from the ended phase without a reset, as a user dialling again would.
        // The type 1 has to reach the request for media.
        const auto again = b.start({{}, u"c"_s, {}, true, true, 1});
        QCOMPARE(kindsOf(again.effects), QList<Kind>{Kind::RequestLocalMedia});
        QCOMPARE(again.effects.first().type, 1);
    }

    // Every row is also busy, so the rows fix the order of the checks: calls switched off come
    // first, then chat switched off, and the running call last.
    void startRefusals_data()
    {
        QTest::addColumn<bool>("webrtc");
        QTest::addColumn<bool>("simpleChat");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QString>("toast");
        QTest::newRow("calls off") << false << false << true << u"chat.closeWebrtc"_s;
        QTest::newRow("chat off") << true << false << true << u"chat.notTalk"_s;
        QTest::newRow("in a call") << true << true << true << u"message.otherCalling"_s;
    }

    void startRefusals()
    {
        QFETCH(bool, webrtc);
        QFETCH(bool, simpleChat);
        QFETCH(bool, busy);
        QFETCH(QString, toast);
        CallMachine a(u"a"_s);
        if (busy)
            a.start({{}, u"c"_s, {}, true, true, 0});
        // A copy taken before the attempt, since a refused start must leave the session as it was,
        // including a call that is running.
        const auto before = a.session();
        const auto outcome = a.start({{}, u"b"_s, {}, simpleChat, webrtc, 0});
        QCOMPARE(outcome.effects.size(), 1);
        QCOMPARE(outcome.effects.first().key, toast);
        QCOMPARE(outcome.session, before);
    }

    void invitationsDuringACall()
    {
        CallMachine b(u"b"_s);
        b.remote(signalOf(u"a"_s, u"x"_s, u"calling"_s), false);
        // The same invitation again is a repeat, not a second call, so it neither rings anew nor
        // gets a busy.
        QVERIFY(b.remote(signalOf(u"a"_s, u"x"_s, u"calling"_s), false).effects.isEmpty());

        // Given a message id, type and status unlike those of the current call, so the reply shows
        // which call its fields were copied from. They must be those of the rejected call y, not
        // of x.
        CallSignal other = signalOf(u"c"_s, u"y"_s, u"calling"_s);
        other.msgId = u"r-9"_s;
        other.type = 1;
        other.status = 3;
        const auto busy = b.remote(other, false);
        QCOMPARE(busy.effects.size(), 1);
        const QJsonObject reply = busy.effects.first().request;
        QCOMPARE(reply.value(u"event").toString(), u"busy"_s);
        QCOMPARE(reply.value(u"id").toString(), u"y"_s);
        QCOMPARE(reply.value(u"msg_id").toString(), u"r-9"_s);
        QCOMPARE(reply.value(u"toContactId").toString(), u"c"_s);
        QCOMPARE(reply.value(u"type").toInteger(), 1);
        QCOMPARE(reply.value(u"status").toInteger(), 3);
        QCOMPARE(reply.value(u"code").toInteger(), 907);
        QCOMPARE(b.session().id, u"x"_s);

        CallMachine idle(u"b"_s);
        // The second argument makes even an idle machine reject the invitation with busy, and it
        // stays idle instead of ringing.
        const auto pageOpen = idle.remote(signalOf(u"a"_s, u"z"_s, u"calling"_s), true);
        QCOMPARE(pageOpen.effects.first().request.value(u"event").toString(), u"busy"_s);
        QCOMPARE(idle.session().phase, CallPhase::idle);
    }

    void ownEchoes()
    {
        CallMachine b(u"b"_s);
        // An offer for a call this device was never invited to still takes the line, but as an
        // anonymous lock.
        b.remote(signalOf(u"a"_s, u"x"_s, u"offer"_s), false);
        QVERIFY(b.lock().isAnonymous());
        CallSignal mobile = signalOf(u"b"_s, u"x"_s, u"hangup"_s, 903);
        mobile.isMobile = true;
        // The user's own hang-up, sent from a mobile device, produces no effects here, yet it must
        // release that lock or this device could no longer call.
        QVERIFY(b.remote(mobile, false).effects.isEmpty());
        QVERIFY(!b.lock().isLocked());

        CallMachine a(u"a"_s);
        // The echo of an invitation sent under the user's own id must not make this device ring.
        QVERIFY(a.remote(signalOf(u"a"_s, u"y"_s, u"calling"_s), false).effects.isEmpty());
        QCOMPARE(a.session().phase, CallPhase::idle);
    }

    // Media that fail to open end the call for both sides wherever the peer
    // knows of it: the caller of a callee whose answer failed hears the
    // hang-up of a live call instead of ringing on; a caller whose devices
    // fail before its invitation went out has nobody to tell.
    void aMediaFailureEndsTheCallForBoth_data()
    {
        QTest::addColumn<bool>("calleeFails");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<int>("peerPhase");
        QTest::newRow("callee after answering") << true << QStringList{u"hangup"_s}
                                                << int(CallPhase::ended);
        QTest::newRow("caller before inviting") << false << QStringList{} << int(CallPhase::idle);
    }
    void aMediaFailureEndsTheCallForBoth()
    {
        QFETCH(bool, calleeFails);
        QFETCH(QStringList, sent);
        QFETCH(int, peerPhase);
        CallRelayRig rig;
        Device& a = rig.add(u"a"_s);
        Device& b = rig.add(u"b"_s);
        Device& failing = calleeFails ? b : a;
        Device& peer = calleeFails ? a : b;
        // Stops the rig from opening the media by itself, so the test can report the failure at
        // the moment it wants.
        failing.autoMedia = false;
        rig.run(a, a.machine.start(rig.startOf(b)));
        QVERIFY(rig.flush());
        if (calleeFails) {
            rig.run(b, b.machine.accept());
            QVERIFY(rig.flush());
        }
        // Remembers what was sent so far, so that only signals caused by the failure are compared
        // below.
        const QStringList before = failing.sent;
        rig.run(failing, failing.machine.mediaFailed());
        QVERIFY(rig.flush());
        QCOMPARE(failing.sent.mid(before.size()), sent);
        QCOMPARE(failing.session().phase, CallPhase::ended);
        QCOMPARE(failing.toasts(), QStringList{u"message.checkWebtc"_s});
        QCOMPARE(failing.count(Kind::EndCall), 1);
        QCOMPARE(int(peer.session().phase), peerPhase);
        QVERIFY(!a.machine.lock().isLocked());
        QVERIFY(!b.machine.lock().isLocked());
    }

    void anEarlyOfferIsAnsweredAfterTheMediaOpen()
    {
        CallMachine b(u"b"_s);
        b.remote(signalOf(u"a"_s, u"x"_s, u"calling"_s), false);
        b.accept();
        CallSignal offer = signalOf(u"a"_s, u"x"_s, u"offer"_s);
        offer.sdp = u"v=0 early"_s;
        // The offer arrives before the local media are open, so nothing can be done with it yet.
        // It has to be kept, because the caller isn't sure to send it again.
        QVERIFY(b.remote(offer, false).effects.isEmpty());
        // Opening the media releases the stored offer. It is accepted last, after the signal has
        // been sent and the ringtone stopped.
        const auto ready = b.mediaReady();
        QCOMPARE(kindsOf(ready.effects),
                 (QList<Kind>{Kind::SendSignal, Kind::StopRingtone, Kind::AcceptRemoteOffer}));
        QCOMPARE(ready.effects.last().sdp, u"v=0 early"_s);
        // The debug text gives only the length of the SDP, 9 bytes for "v=0 early", and not its
        // content.
        QCOMPARE(ready.effects.last().toString(), u"AcceptRemoteOffer(sdp=9 字节)"_s);
    }

    void debugTexts()
    {
        CallMachine a(u"a"_s);
        const auto outcome = a.start({{}, u"b"_s, {}, true, true, 1});
        // The call id is generated, so it is taken from the session. The message part is empty
        // because no server reply has come in yet.
        QCOMPARE(outcome.toString(),
                 u"CallOutcome(CallSession(outgoing, peer=b, caller=true, id="_s + a.session().id +
                     u", msg=, 0s), [RequestLocalMedia(type=1)])"_s);
        // Starting a call doesn't take the lock by itself; it is the session that marks the user
        // as calling at this point.
        QCOMPARE(a.lock().toString(), u"CallLock(null)"_s);
        QCOMPARE(tessaro::callPhaseFromName(u"connected"_s), CallPhase::connected);
        // Phase names are matched in their exact case, and an unknown name gives an empty result
        // rather than a default phase.
        QVERIFY(!tessaro::callPhaseFromName(u"Connected"_s));
    }
};

QTEST_GUILESS_MAIN(TestCallMachine)
#include "tst_call_machine.moc"
