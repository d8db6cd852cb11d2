/*
 * Turns a call's view state into the label, status key and duration text the call pages show.
 * Status and duration both branch on callInProgress, so a running call trades its waiting line for
 * a duration.
 */
#include "features/call/call_page_texts.h"

#include "core/util/call_format.h"

namespace tessaro {

bool callInProgress(const CallViewState& state)
{
    return state.session.phase == CallPhase::connecting ||
           state.session.phase == CallPhase::connected;
}

QString callPeerLabel(const CallViewState& state)
{
    return state.session.peerName.isEmpty() ? state.session.peerId : state.session.peerName;
}

QString callStatusKey(const CallViewState& state)
{
    if (callInProgress(state))
        return state.reconnecting ? QStringLiteral("call.reconnecting") : QString();
    // An ended call with an empty reason falls through to the waiting key.
    if (state.session.phase == CallPhase::ended && !state.endReason.isEmpty())
        return state.endReason;
    if (state.session.phase == CallPhase::incoming)
        return state.isVideo() ? QStringLiteral("call.incomingVideo")
                               : QStringLiteral("call.incomingVoice");
    return QStringLiteral("call.waitingAnswer");
}

QString callDurationLabel(const CallViewState& state)
{
    // The phase can be right while callTime is still 0.
    if (!callInProgress(state) || state.session.callTime <= 0)
        return {};
    return formatCallDuration(state.session.callTime);
}

} // namespace tessaro
