/*
 * Translates call state and media samples to and from plain variant maps for the call window, and
 * formats the state as a short text. Each pair of functions uses the same keys, so a key changed
 * on one side must change on the other. Reading is strict about types and lenient about errors: a
 * value of the wrong type is not converted but replaced by a default. A round trip need not give
 * back an equal state, since some fields are not written.
 */
#include "domain/call/call_window_codec.h"

#include <cmath>

namespace tessaro {

namespace {

// A type test before the value: QVariant would otherwise turn the number 1 or the text "true" into
// true.
bool exactlyTrue(const QVariant& value)
{
    return value.typeId() == QMetaType::Bool && value.toBool();
}

// Not the opposite of exactlyTrue(): a missing value or a number fails both, which lets callers
// choose the default for it.
bool exactlyFalse(const QVariant& value)
{
    return value.typeId() == QMetaType::Bool && !value.toBool();
}

// Text only; a number here reads as empty instead of its digits.
QString variantText(const QVariant& value)
{
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

bool isNumber(const QVariant& value)
{
    // Bool and text fall to the default branch, although QVariant could convert both to a number.
    switch (value.typeId()) {
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// Any number with its fraction dropped; none for anything else.
std::optional<qint64> integerOf(const QVariant& value)
{
    if (!isNumber(value))
        return std::nullopt;
    const double x = value.toDouble();
    // Keeps the cast below defined: NaN, infinity and magnitudes from 9.0e18, just under the
    // 64-bit limit of about 9.22e18, give no value.
    if (!std::isfinite(x) || std::fabs(x) >= 9.0e18)
        return std::nullopt;
    // Integers skip the double, which is exact only up to 2^53: 9007199254740993 would come back
    // as 9007199254740992.
    if (value.typeId() != QMetaType::Double && value.typeId() != QMetaType::Float)
        return value.toLongLong();
    // Truncates toward zero: 12.9 gives 12 and -12.9 gives -12.
    return qint64(std::trunc(x));
}

} // namespace

QString CallViewState::toString() const
{
    const auto b = [](bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); };
    return QStringLiteral("CallViewState(%1, mic=%2, cam=%3, speaker=%4, local=%5, remote=%6)")
        .arg(callPhaseName(session.phase), b(microphoneEnabled), b(cameraEnabled),
             b(speakerEnabled), b(hasLocalStream), b(hasRemoteStream));
}

QVariantMap callStatePayload(const CallViewState& state)
{
    const CallSession& s = state.session;
    return {
        {QStringLiteral("phase"), callPhaseName(s.phase)},
        {QStringLiteral("peerId"), s.peerId},
        {QStringLiteral("peerName"), s.peerName},
        {QStringLiteral("peerAvatar"), s.peerAvatar},
        {QStringLiteral("video"), s.type == 1},
        {QStringLiteral("isCaller"), s.isCaller},
        {QStringLiteral("callTime"), s.callTime},
        {QStringLiteral("microphoneEnabled"), state.microphoneEnabled},
        {QStringLiteral("cameraEnabled"), state.cameraEnabled},
        {QStringLiteral("hasLocalStream"), state.hasLocalStream},
        {QStringLiteral("hasRemoteStream"), state.hasRemoteStream},
        {QStringLiteral("remoteBig"), state.remoteBig},
        {QStringLiteral("canShareScreen"), state.canShareScreen},
        {QStringLiteral("screenSharing"), state.screenSharing},
        {QStringLiteral("reconnecting"), state.reconnecting},
        {QStringLiteral("soundUnheard"), state.soundUnheard},
        {QStringLiteral("endReason"), state.endReason},
    };
}

CallViewState callViewStateFrom(const QVariantMap& p)
{
    CallViewState state;
    CallSession& s = state.session;
    s.phase = callPhaseFromName(variantText(p.value(QStringLiteral("phase")))).value_or(CallPhase::idle);
    s.peerId = variantText(p.value(QStringLiteral("peerId")));
    s.peerName = variantText(p.value(QStringLiteral("peerName")));
    s.peerAvatar = variantText(p.value(QStringLiteral("peerAvatar")));
    // The type crosses as a yes or no, so a type other than 1 comes back as 0.
    s.type = exactlyTrue(p.value(QStringLiteral("video"))) ? 1 : 0;
    s.isCaller = exactlyTrue(p.value(QStringLiteral("isCaller")));
    s.callTime = integerOf(p.value(QStringLiteral("callTime"))).value_or(0);
    state.microphoneEnabled = !exactlyFalse(p.value(QStringLiteral("microphoneEnabled")));
    state.cameraEnabled = !exactlyFalse(p.value(QStringLiteral("cameraEnabled")));
    state.hasLocalStream = exactlyTrue(p.value(QStringLiteral("hasLocalStream")));
    state.hasRemoteStream = exactlyTrue(p.value(QStringLiteral("hasRemoteStream")));
    state.remoteBig = exactlyTrue(p.value(QStringLiteral("remoteBig")));
    state.canShareScreen = exactlyTrue(p.value(QStringLiteral("canShareScreen")));
    state.screenSharing = exactlyTrue(p.value(QStringLiteral("screenSharing")));
    state.reconnecting = exactlyTrue(p.value(QStringLiteral("reconnecting")));
    state.soundUnheard = exactlyTrue(p.value(QStringLiteral("soundUnheard")));
    state.endReason = variantText(p.value(QStringLiteral("endReason")));
    return state;
}

QVariantMap callSamplePayload(const CallMediaSample& sample)
{
    // An unmeasured round trip crosses as a null, which isNumber() rejects when it is read back;
    // it so stays apart from a real 0.
    return {
        {QStringLiteral("roundTripMs"),
         sample.roundTripMs ? QVariant(*sample.roundTripMs) : QVariant::fromValue(nullptr)},
        {QStringLiteral("localCandidateType"), sample.localCandidateType},
        {QStringLiteral("remoteCandidateType"), sample.remoteCandidateType},
        {QStringLiteral("protocol"), sample.protocol},
        {QStringLiteral("bytesSent"), sample.bytesSent},
        {QStringLiteral("bytesReceived"), sample.bytesReceived},
        {QStringLiteral("packetsLost"), sample.packetsLost},
        {QStringLiteral("jitterMs"), sample.jitterMs},
        {QStringLiteral("framesPerSecond"), sample.framesPerSecond},
    };
}

CallMediaSample callSampleFrom(const QVariantMap& p)
{
    CallMediaSample sample;
    sample.roundTripMs = integerOf(p.value(QStringLiteral("roundTripMs")));
    sample.localCandidateType = variantText(p.value(QStringLiteral("localCandidateType")));
    sample.remoteCandidateType = variantText(p.value(QStringLiteral("remoteCandidateType")));
    sample.protocol = variantText(p.value(QStringLiteral("protocol")));
    // Unlike the round trip, a missing counter becomes 0 here.
    sample.bytesSent = integerOf(p.value(QStringLiteral("bytesSent"))).value_or(0);
    sample.bytesReceived = integerOf(p.value(QStringLiteral("bytesReceived"))).value_or(0);
    sample.packetsLost = integerOf(p.value(QStringLiteral("packetsLost"))).value_or(0);
    sample.jitterMs = integerOf(p.value(QStringLiteral("jitterMs"))).value_or(0);
    sample.framesPerSecond = integerOf(p.value(QStringLiteral("framesPerSecond"))).value_or(0);
    // The video counters do not cross, so their zeros must not pass for a measured lack of video.
    sample.videoCounted = false;
    return sample;
}

} // namespace tessaro
