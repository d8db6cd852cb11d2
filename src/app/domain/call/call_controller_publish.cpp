// The controller's private state and what it publishes: the view state the
// screens follow and the diagnostics the sheet shows.

#include "domain/call/call_controller_impl.h"

#include "core/util/clock.h"
#include "core/util/log.h"
#include "domain/call/call_media_failure.h"

namespace tessaro {

// A media failure's own text is preferred because it is more telling than what(); any other
// exception's bytes are read as UTF-8.
QString CallController::Impl::errorText(const std::exception& e)
{
    if (const auto* media = dynamic_cast<const CallMediaException*>(&e))
        return media->toString();
    return QString::fromUtf8(e.what());
}

CallController::Impl::Impl(CallController& owner, QString ownUserId, CallControllerParts& parts)
    : q(owner), machine(std::move(ownUserId)), tones(parts.tones), scheduler(*parts.scheduler),
      clock(*parts.clock), toast(std::move(parts.toast)),
      settingsToast(std::move(parts.settingsToast)),
      waitForSocket(std::move(parts.waitForSocket)), sendSignal(std::move(parts.sendSignal)),
      recorder(*parts.clock)
{}

CallController::Impl::~Impl()
{
    // Timer callbacks hold a raw pointer to this object beside the QPointer they test, so neither
    // timer may stay scheduled past this point.
    stopTicker();
    cancelRingTimer();
}

void CallController::Impl::refresh()
{
    // After dispose the public state stays as it was and no signal goes out.
    if (disposed())
        return;
    q.diagnostics_ = recorder.snapshot();
    emit q.diagnosticsChanged(q.diagnostics_);
}

void CallController::Impl::record(const QString& text)
{
    logEvent(timelineTag, text);
    // The event goes in before refresh(), so the snapshot that is sent out already holds it.
    recorder.event(text);
    refresh();
}

// Applies change to a copy of the state and sends it out only if it differs. With withSession the
// fields that depend on the session are brought in line too, so a change may replace the session
// alone.
void CallController::Impl::publish(const std::function<void(CallViewState&)>& change, bool withSession)
{
    if (disposed())
        return;
    CallViewState next = q.state_;
    change(next);
    if (withSession && !next.session.isActive()) {
        next.hasLocalStream = false;
        next.hasRemoteStream = false;
        next.remoteBig = false;
        next.canShareScreen = false;
        next.screenSharing = false;
        next.reconnecting = false;
        next.soundUnheard = false;
        // Only the ended phase carries the reason; any other inactive phase shows none.
        next.endReason = next.session.phase == CallPhase::ended ? endReason : QString();
    } else if (withSession) {
        // A running call drops the previous reason, which would otherwise appear at the end of
        // this one.
        endReason.clear();
        next.endReason.clear();
    }
    // Compared here because q.state_ is overwritten before the result is used.
    const bool pipChanged = next.inPip != q.state_.inPip;
    const CallPhase phase = next.session.phase;
    // The first outgoing or incoming state opens the recording; recordingOpen keeps later
    // publishes of the same call from wiping it. Clearing ended lets candidates be queued again.
    if ((phase == CallPhase::outgoing || phase == CallPhase::incoming) && !recordingOpen) {
        const CallSession& s = next.session;
        recorder.begin(phase == CallPhase::outgoing, engine().iceServersDescription(),
                       s.peerName.isEmpty() ? s.peerId : s.peerName, s.type == 1);
        recordingOpen = true;
        ended = false;
        refresh();
    }
    if (q.state_ == next)
        return;
    // Stored before the signal, so a listener that reads the state or publishes again starts from
    // the new one.
    q.state_ = next;
    emit q.stateChanged(q.state_);
    if (pipChanged)
        record(next.inPip ? QStringLiteral("已缩成小窗") : QStringLiteral("已回到通话页"));
}

void CallController::Impl::publishSession(const CallSession& session)
{
    publish([&session](CallViewState& s) { s.session = session; }, true);
}

} // namespace tessaro
