/*
 * Steers one call at a time as a state machine: each entry point checks the session's phase,
 * changes it and returns the session with a list of effects for the caller to carry out in order.
 * A caller goes from start() through mediaReady(), the peer's "acceptRtc", localOffer() and the
 * remote "answer"; a callee goes from a remote "calling" through accept(), mediaReady(), the
 * remote "offer" and localAnswer(). Both reach connected through mediaConnected(). Beside the
 * session stands a lock that marks the user's line as busy, and it can outlive the session when
 * another device takes the call.
 */
#include "domain/call/call_machine.h"

#include "core/util/json_value.h"
#include "core/util/uuid.h"

#include <algorithm>
#include <array>

namespace tessaro {

namespace {

// The position of a name is the numeric value of its phase: callPhaseName() indexes by it and
// callPhaseFromName() casts the index back, so a new phase needs its name at the same place.
constexpr std::array kPhaseNames{u"idle", u"outgoing", u"incoming",
                                 u"connecting", u"connected", u"ended"};

// Caps for the repeats that peerOnline() sends within one call; the first "calling" and the first
// offer do not count towards them.
constexpr int kMaxCallingResends = 3;
constexpr int kMaxOfferResends = 2;

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// True once the call was accepted and until it ends; offers, answers, candidates and the call time
// are handled only in these two phases.
bool inCall(CallPhase phase)
{
    return phase == CallPhase::connecting || phase == CallPhase::connected;
}

} // namespace

QString callPhaseName(CallPhase phase)
{
    return QString::fromUtf16(kPhaseNames[std::size_t(phase)]);
}

// The match is exact and case-sensitive; an unknown name gives nullopt instead of a default phase.
std::optional<CallPhase> callPhaseFromName(const QString& name)
{
    for (std::size_t i = 0; i < kPhaseNames.size(); ++i) {
        if (name == QStringView(kPhaseNames[i]))
            return CallPhase(i);
    }
    return std::nullopt;
}

QString CallSession::toString() const
{
    // One pass: texts from the wire may hold "%1".
    return QStringLiteral("CallSession(%1, peer=%2, caller=%3, id=%4, msg=%5, %6s)")
        .arg(callPhaseName(phase), peerId, boolText(isCaller), id, serverId,
             QString::number(callTime));
}

// ---- CallLock

std::optional<QString> CallLock::holder() const
{
    // Only a lock held for a named user yields an id; an anonymous lock gives nullopt just as a
    // free one does.
    if (const auto* id = std::get_if<QString>(&state_))
        return *id;
    return std::nullopt;
}

// Frees the line on the codes that end or refuse a call. Others leave it as it is: 904, sent on
// accepting, keeps the line busy while the call runs on another device.
void CallLock::ownSignal(qint64 code)
{
    if (code == 902 || code == 903 || code == 905 || code == 906 || code == 907)
        unlock();
}

void CallLock::peerOffline(const QString& userId)
{
    // An empty optional equals no string, so an anonymous lock stays whoever goes offline.
    if (holder() == userId)
        unlock();
}

QString CallLock::toString() const
{
    QString value = QStringLiteral("null");
    if (isAnonymous())
        value = QStringLiteral("true");
    else if (const auto id = holder())
        value = *id;
    return QStringLiteral("CallLock(%1)").arg(value);
}

// ---- CallEffect

CallEffect CallEffect::sendSignal(QJsonObject request)
{
    CallEffect effect = of(Kind::SendSignal);
    effect.request = std::move(request);
    return effect;
}

CallEffect CallEffect::showToast(QString key)
{
    CallEffect effect = of(Kind::ShowToast);
    effect.key = std::move(key);
    return effect;
}

CallEffect CallEffect::requestLocalMedia(qint64 type)
{
    CallEffect effect = of(Kind::RequestLocalMedia);
    effect.type = type;
    return effect;
}

CallEffect CallEffect::acceptRemoteOffer(QString sdp)
{
    CallEffect effect = of(Kind::AcceptRemoteOffer);
    effect.sdp = std::move(sdp);
    return effect;
}

CallEffect CallEffect::applyRemoteAnswer(QString sdp)
{
    CallEffect effect = of(Kind::ApplyRemoteAnswer);
    effect.sdp = std::move(sdp);
    return effect;
}

CallEffect CallEffect::addIceCandidate(QJsonObject candidate)
{
    CallEffect effect = of(Kind::AddIceCandidate);
    effect.candidate = std::move(candidate);
    return effect;
}

// A session description shows up only as its length, not its text.
QString CallEffect::toString() const
{
    switch (kind) {
    case Kind::SendSignal:
        return QStringLiteral("SendSignal(%1)").arg(asText(request.value(u"event")));
    case Kind::ShowToast:
        return QStringLiteral("ShowToast(%1)").arg(key);
    case Kind::PlayRingtone:
        return QStringLiteral("PlayRingtone()");
    case Kind::StopRingtone:
        return QStringLiteral("StopRingtone()");
    case Kind::StartCallTimer:
        return QStringLiteral("StartCallTimer()");
    case Kind::StopCallTimer:
        return QStringLiteral("StopCallTimer()");
    case Kind::RequestLocalMedia:
        return QStringLiteral("RequestLocalMedia(type=%1)").arg(type);
    case Kind::CreateOffer:
        return QStringLiteral("CreateOffer()");
    case Kind::AcceptRemoteOffer:
        return QStringLiteral("AcceptRemoteOffer(sdp=%1 字节)").arg(sdp.size());
    case Kind::ApplyRemoteAnswer:
        return QStringLiteral("ApplyRemoteAnswer(sdp=%1 字节)").arg(sdp.size());
    case Kind::AddIceCandidate:
        return QStringLiteral("AddIceCandidate(%1)").arg(asText(candidate.value(u"sdpMid")));
    case Kind::EndCall:
        return QStringLiteral("EndCall()");
    }
    // The switch has no default label, so a compiler that checks enum switches can report a kind
    // without a text; this return is for values outside the enumerators.
    return {};
}

QString CallOutcome::toString() const
{
    QStringList parts;
    for (const CallEffect& effect : effects)
        parts.append(effect.toString());
    return QStringLiteral("CallOutcome(%1, [%2])").arg(session.toString(), parts.join(u", "));
}

// ---- CallMachine

QJsonObject CallMachine::request(const QString& event, const SignalExtras& extras) const
{
    return buildSignalRequest(session_.id, session_.serverId, session_.peerId, session_.type,
                              event, extras);
}

// Built from the incoming signal rather than from session_, so the refusal carries the ids of the
// refused call and leaves a running one untouched.
QJsonObject CallMachine::busyReply(const CallSignal& signal)
{
    SignalExtras extras;
    extras.status = signal.status;
    extras.code = 907;
    return buildSignalRequest(signal.id, signal.msgId, signal.fromId, signal.type,
                              QStringLiteral("busy"), extras);
}

// Clears what peerOnline() reads to decide on a repeat. The offer, the answer flag and both
// counters go together, so a new call starts with its full number of repeats and no old offer.
void CallMachine::dropLocalOffer()
{
    localOffer_.reset();
    answerReceived_ = false;
    offerResends_ = 0;
    callingResends_ = 0;
}

// Frees the lock only if it was taken under the id of the ending call: with the lock on call A and
// the session on call B, the end of B leaves the line busy.
void CallMachine::releaseLockOfEndingCall(bool takenOver)
{
    // When another device of the user took the call over, the line stays
    // busy until that call's end signal or the caller's offline notice.
    if (takenOver || !lock_.isLocked() || lockCallId_.isEmpty() || lockCallId_ != session_.id)
        return;
    lock_.unlock();
    lockCallId_.clear();
}

// Ends the call from this side and tells the peer. It does not check the phase, so callers must do
// that first. Unlike releaseLockOfEndingCall(), it frees the lock whatever call id it was taken
// under.
CallOutcome CallMachine::hangupWith(qint64 code)
{
    lock_.unlock();
    pendingRemoteOffer_.reset();
    dropLocalOffer();
    SignalExtras extras;
    extras.code = code;
    // The peer gets the seconds that tick() last stored; a call that was never answered sends 0.
    extras.callTime = session_.callTime;
    const QJsonObject hangup = request(QStringLiteral("hangup"), extras);
    session_.phase = CallPhase::ended;
    session_.code = code;
    return with({CallEffect::sendSignal(hangup), CallEffect::of(CallEffect::Kind::StopRingtone),
                 CallEffect::of(CallEffect::Kind::StopCallTimer),
                 CallEffect::of(CallEffect::Kind::EndCall)});
}

// Ends the call without sending a signal, for ends that came from the other side. An inactive
// session gives an empty list, which remoteEvent() takes as the sign that nothing ended and no
// toast is due.
QList<CallEffect> CallMachine::endEffects(qint64 code, bool takenOver)
{
    if (!session_.isActive())
        return {};
    pendingRemoteOffer_.reset();
    releaseLockOfEndingCall(takenOver);
    session_.phase = CallPhase::ended;
    session_.code = code;
    return {CallEffect::of(CallEffect::Kind::StopRingtone),
            CallEffect::of(CallEffect::Kind::StopCallTimer),
            CallEffect::of(CallEffect::Kind::EndCall)};
}

// Each refusal returns before any field changes, so a running call survives a second attempt. A
// started call sends nothing yet: the peer first hears of it from mediaReady().
CallOutcome CallMachine::start(const CallStart& call)
{
    if (!call.webrtc)
        return with({CallEffect::showToast(QStringLiteral("chat.closeWebrtc"))});
    if (!call.simpleChat)
        return with({CallEffect::showToast(QStringLiteral("chat.notTalk"))});
    // start() does not take the lock itself, so the session is checked as well; the lock alone
    // covers calls on the user's other devices.
    if (lock_.isLocked() || session_.isActive())
        return with({CallEffect::showToast(QStringLiteral("message.otherCalling"))});
    // A flag left at true by the last call would make mediaReady() return early, and "calling"
    // would never go out.
    mediaReady_ = false;
    pendingRemoteOffer_.reset();
    dropLocalOffer();
    // The call id is made here, while the server id stays empty until signalAccepted() or a signal
    // from the peer brings one.
    session_ = CallSession{CallPhase::outgoing, call.peerId, call.peerName, call.avatar,
                           call.type, true, uuidV4(), QString(), 0, 0};
    return with({CallEffect::requestLocalMedia(call.type)});
}

// Moves to connecting and asks for the local media; the peer learns of the acceptance only when
// mediaReady() sends "acceptRtc".
CallOutcome CallMachine::accept()
{
    if (session_.phase != CallPhase::incoming)
        return nothing();
    mediaReady_ = false;
    session_.phase = CallPhase::connecting;
    return with({CallEffect::of(CallEffect::Kind::StopRingtone),
                 CallEffect::of(CallEffect::Kind::StartCallTimer),
                 CallEffect::requestLocalMedia(session_.type)});
}

// The phase picks the code: 903 refuses a ringing call, 902 gives up an unanswered one, 906 ends
// one that was accepted. Without a call nothing is sent, so a second hang-up does no harm.
CallOutcome CallMachine::hangup()
{
    switch (session_.phase) {
    case CallPhase::idle:
    case CallPhase::ended:
        return nothing();
    case CallPhase::incoming:
        return hangupWith(903);
    case CallPhase::outgoing:
        return hangupWith(902);
    case CallPhase::connecting:
    case CallPhase::connected:
        return hangupWith(906);
    }
    return nothing();
}

// Continues what start() or accept() left waiting for the local media. The flag is set only when a
// signal goes out, and from then on repeated reports are ignored.
CallOutcome CallMachine::mediaReady()
{
    if (mediaReady_)
        return nothing();
    if (session_.phase == CallPhase::outgoing && session_.isCaller) {
        mediaReady_ = true;
        SignalExtras extras;
        extras.status = 3;
        extras.code = 901;
        return with({CallEffect::sendSignal(request(QStringLiteral("calling"), extras)),
                     CallEffect::of(CallEffect::Kind::PlayRingtone)});
    }
    if (session_.phase == CallPhase::connecting && !session_.isCaller) {
        mediaReady_ = true;
        SignalExtras extras;
        extras.code = 904;
        QList<CallEffect> effects{CallEffect::sendSignal(request(QStringLiteral("acceptRtc"), extras)),
                                  CallEffect::of(CallEffect::Kind::StopRingtone)};
        // The offer came before the media and was kept by remoteEvent(). The exchange empties the
        // store while reading it, so the offer is applied once.
        if (pendingRemoteOffer_)
            effects.append(CallEffect::acceptRemoteOffer(*std::exchange(pendingRemoteOffer_, {})));
        return with(effects);
    }
    return nothing();
}

CallOutcome CallMachine::mediaFailed()
{
    if (!session_.isActive())
        return nothing();
    // A peer that knows of the call (the callee always does; the caller's
    // peer once "calling" went out) would go on ringing or waiting for an
    // answer that never comes: it hears the hang-up a user's own would send.
    if (!session_.isCaller || mediaReady_) {
        CallOutcome ended = hangup();
        // hangup() returns four effects with EndCall last; inserting at index 3 puts the toast in
        // front of it, the same order as in the branch below.
        ended.effects.insert(ended.effects.size() - 1,
                             CallEffect::showToast(QStringLiteral("message.checkWebtc")));
        return ended;
    }
    // The caller's media failed before "calling" was sent, so the peer knows of no call and the
    // session ends without a signal.
    lock_.unlock();
    pendingRemoteOffer_.reset();
    session_.phase = CallPhase::ended;
    return with({CallEffect::of(CallEffect::Kind::StopRingtone),
                 CallEffect::of(CallEffect::Kind::StopCallTimer),
                 CallEffect::showToast(QStringLiteral("message.checkWebtc")),
                 CallEffect::of(CallEffect::Kind::EndCall)});
}

// Only a connecting call becomes connected; a late report cannot revive a call that has ended.
CallOutcome CallMachine::mediaConnected()
{
    if (session_.phase == CallPhase::connecting)
        session_.phase = CallPhase::connected;
    return nothing();
}

CallOutcome CallMachine::localOffer(const QString& sdp)
{
    if (!inCall(session_.phase))
        return nothing();
    // Kept beyond the sending so that peerOnline() can repeat the same offer while no answer has
    // come.
    localOffer_ = sdp;
    SignalExtras extras;
    extras.sdp = sdp;
    return with({CallEffect::sendSignal(request(QStringLiteral("offer"), extras))});
}

CallOutcome CallMachine::localAnswer(const QString& sdp)
{
    if (!inCall(session_.phase))
        return nothing();
    SignalExtras extras;
    extras.sdp = sdp;
    return with({CallEffect::sendSignal(request(QStringLiteral("answer"), extras))});
}

// An empty candidate is dropped here, as remoteEvent() drops an empty one from the peer.
CallOutcome CallMachine::localIceCandidate(const QJsonObject& candidate)
{
    if (!inCall(session_.phase) || candidate.isEmpty())
        return nothing();
    SignalExtras extras;
    extras.iceCandidate = candidate;
    return with({CallEffect::sendSignal(request(QStringLiteral("iceCandidate"), extras))});
}

CallOutcome CallMachine::tick(qint64 answeredSeconds)
{
    if (inCall(session_.phase))
        session_.callTime = std::max(session_.callTime, answeredSeconds);
    return nothing();
}

// The caller's side of an unanswered call: it hangs up with 902, so the peer is told to stop
// ringing.
CallOutcome CallMachine::timeout()
{
    if (session_.phase != CallPhase::outgoing)
        return nothing();
    return hangupWith(902);
}

// The callee's side of an unanswered call: it ends with the same 902 but sends no signal. The call
// timer needs no stop, since it starts only in accept().
CallOutcome CallMachine::ringTimeout()
{
    if (session_.phase != CallPhase::incoming)
        return nothing();
    lock_.unlock();
    session_.phase = CallPhase::ended;
    session_.code = 902;
    return with({CallEffect::of(CallEffect::Kind::StopRingtone),
                 CallEffect::of(CallEffect::Kind::EndCall)});
}

// Takes the server's reply to a sent signal. Its message id, from "msg_id" or else "id", goes into
// the requests that follow; a reply with neither keeps the earlier one.
CallOutcome CallMachine::signalAccepted(const QJsonObject& reply)
{
    QString serverId = asText(reply.value(u"msg_id"));
    if (serverId.isEmpty())
        serverId = asText(reply.value(u"id"));
    if (!serverId.isEmpty())
        session_.serverId = serverId;
    const qint64 code = asInt(asMap(reply.value(u"extends")).value(u"code"));
    // A reply can itself carry the refusal: 907 under "extends" ends the call at once, without
    // waiting for a signal from the peer.
    if (code != 907)
        return nothing();
    if (session_.isActive())
        releaseLockOfEndingCall(false);
    session_.phase = CallPhase::ended;
    session_.code = 907;
    return with({CallEffect::of(CallEffect::Kind::StopRingtone),
                 CallEffect::of(CallEffect::Kind::StopCallTimer),
                 CallEffect::showToast(QStringLiteral("message.notOnline")),
                 CallEffect::of(CallEffect::Kind::EndCall)});
}

// Repeats the signal that the peer may have missed while offline. Only the caller does so, and an
// empty user id counts as the peer.
CallOutcome CallMachine::peerOnline(const QString& userId)
{
    if (!session_.isActive() || !session_.isCaller)
        return nothing();
    if (!userId.isEmpty() && userId != session_.peerId)
        return nothing();
    if (session_.phase == CallPhase::outgoing && callingResends_ < kMaxCallingResends) {
        ++callingResends_;
        SignalExtras extras;
        extras.status = 3;
        extras.code = 901;
        return with({CallEffect::sendSignal(request(QStringLiteral("calling"), extras))});
    }
    // Offers have their own counter, so a call that used up its three "calling" repeats can still
    // repeat its offer twice, until an answer arrives.
    if (session_.phase == CallPhase::connecting && localOffer_ && !answerReceived_ &&
        offerResends_ < kMaxOfferResends) {
        ++offerResends_;
        SignalExtras extras;
        extras.sdp = *localOffer_;
        return with({CallEffect::sendSignal(request(QStringLiteral("offer"), extras))});
    }
    return nothing();
}

// Touches the lock alone: a running call keeps its phase when its peer goes offline, and an offer
// can be repeated once the peer is back.
CallOutcome CallMachine::peerOffline(const QString& userId)
{
    lock_.peerOffline(userId);
    return nothing();
}

// Clears the call but not the lock, so a line kept busy by another device stays busy.
CallOutcome CallMachine::reset()
{
    mediaReady_ = false;
    pendingRemoteOffer_.reset();
    dropLocalOffer();
    session_ = CallSession{};
    return nothing();
}

// The order of the steps matters: the lock is updated first, even for signals that are then
// ignored, next comes the check for a foreign call id, and only then does a signal reach the
// session.
CallOutcome CallMachine::remote(const CallSignal& signal, bool pageOpen)
{
    const bool echo = signal.isEchoOf(ownUserId_);
    if (echo) {
        lock_.ownSignal(signal.code);
        // The user's own "calling" from another device must not ring here, and echoes marked as
        // mobile count only for the lock.
        if (signal.isMobile || signal.event == u"calling")
            return nothing();
    }

    // This applies to calls other than the session's too, so one negotiated on another device
    // marks the line as busy for start().
    if (signal.event == u"offer" || signal.event == u"answer") {
        lock_.lockAnonymous();
        lockCallId_ = signal.id;
    } else if (signal.event == u"hangup") {
        lock_.unlock();
    }

    // Two known, differing ids mean another call. If either is empty the signal passes on, and
    // remoteEvent() still checks the sender.
    if (session_.isActive() && !signal.id.isEmpty() && !session_.id.isEmpty() &&
        signal.id != session_.id) {
        // Answering these would only start an exchange of busy signals.
        if (echo || signal.event == u"busy" || signal.event == u"hangup" ||
            signal.event == u"otherOpt")
            return nothing();
        return with({CallEffect::sendSignal(busyReply(signal))});
    }

    if (signal.event != u"calling")
        return remoteEvent(signal);

    // peerOnline() on the caller's side may repeat "calling" for the same call; answering busy
    // here would end the very call that is ringing.
    if (session_.isActive() && !signal.id.isEmpty() && signal.id == session_.id)
        return nothing();
    if (pageOpen)
        return with({CallEffect::sendSignal(busyReply(signal))});
    if (session_.isActive())
        return with({CallEffect::sendSignal(busyReply(signal))});
    session_ = CallSession{CallPhase::incoming, signal.fromId, signal.fromName, signal.fromAvatar,
                           signal.type, false, signal.id, signal.msgId, 0, 0};
    // An offer left from an earlier call would otherwise be answered in this one.
    pendingRemoteOffer_.reset();
    // Held under the caller's id, so that peerOffline() for this user can free the line.
    lock_.holdFor(signal.fromId);
    lockCallId_ = signal.id;
    return with({CallEffect::of(CallEffect::Kind::PlayRingtone)});
}

CallOutcome CallMachine::remoteEvent(const CallSignal& signal)
{
    // Only the peer and the user's own devices speak for the running call.
    if (!signal.fromId.isEmpty() && signal.fromId != session_.peerId &&
        signal.fromId != ownUserId_)
        return nothing();

    // Requests carry the newest server id; a signal without one keeps the id already known.
    const auto updateServerId = [&] {
        if (!signal.msgId.isEmpty())
            session_.serverId = signal.msgId;
    };
    const QString& event = signal.event;
    if (event == u"acceptRtc") {
        // Only an outgoing call takes this step. A repeated "acceptRtc" finds the phase at
        // connecting and is ignored, so there is no second offer or timer start.
        if (!session_.isCaller || session_.phase != CallPhase::outgoing)
            return nothing();
        session_.phase = CallPhase::connecting;
        updateServerId();
        return with({CallEffect::of(CallEffect::Kind::StopRingtone),
                     CallEffect::of(CallEffect::Kind::StartCallTimer),
                     CallEffect::of(CallEffect::Kind::CreateOffer)});
    }
    if (event == u"offer") {
        if (session_.isCaller || !session_.isActive())
            return nothing();
        updateServerId();
        // With the media ready the offer is applied at once. Before that it waits for
        // mediaReady(), and a later offer replaces the waiting one.
        if (mediaReady_)
            return with({CallEffect::acceptRemoteOffer(signal.sdp)});
        pendingRemoteOffer_ = signal.sdp;
        return nothing();
    }
    if (event == u"answer") {
        if (!session_.isCaller)
            return nothing();
        // Stops peerOnline() from repeating the offer.
        answerReceived_ = true;
        updateServerId();
        return with({CallEffect::applyRemoteAnswer(signal.sdp)});
    }
    if (event == u"iceCandidate") {
        if (!inCall(session_.phase) || signal.iceCandidate.isEmpty())
            return nothing();
        return with({CallEffect::addIceCandidate(signal.iceCandidate)});
    }
    if (event == u"hangup") {
        QList<CallEffect> effects = endEffects(signal.code);
        if (!effects.isEmpty() && signal.code == 907)
            effects.append(CallEffect::showToast(QStringLiteral("message.toBusy")));
        return with(effects);
    }
    if (event == u"busy") {
        QList<CallEffect> effects = endEffects(907);
        if (!effects.isEmpty())
            effects.append(CallEffect::showToast(QStringLiteral("message.toBusy")));
        return with(effects);
    }
    if (event == u"otherOpt") {
        // 904 is also the code this side sends on accepting, so a callee already in the call keeps
        // it. While the call is still ringing, the same code ends the session here.
        if (signal.code == 904 && !session_.isCaller && inCall(session_.phase))
            return nothing();
        // The true marks the call as taken over, which keeps the lock held after the session has
        // ended.
        return with(endEffects(signal.code, true));
    }
    return nothing();
}

} // namespace tessaro
