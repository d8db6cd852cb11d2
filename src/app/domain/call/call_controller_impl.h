#pragma once

// What the sources of CallController share: the private state behind the
// controller and the steps its parts call on each other. Only the call
// controller's own sources include this.

#include "domain/call/call_controller.h"

#include "core/util/scheduler.h"
#include "core/util/wait_list.h"
#include "domain/call/call_diagnostics.h"
#include "domain/call/call_machine.h"
#include "domain/call/call_media_engine.h"

#include <QJsonObject>
#include <QString>
#include <QStringView>

#include <deque>
#include <exception>
#include <functional>
#include <optional>

namespace tessaro {

struct CallController::Impl {
    static constexpr QStringView logTag = u"[通话]";
    static constexpr QStringView timelineTag = u"[通话·时间线]";
    static constexpr QStringView mediaTag = u"[通话·媒体]";

    // A failure's text for the log and the timeline; a media failure names
    // its kind.
    [[nodiscard]] static QString errorText(const std::exception& e);

    Impl(CallController& owner, QString ownUserId, CallControllerParts& parts);
    ~Impl();

    CallController& q;
    CallMachine machine;
    CallTones* tones;
    Scheduler& scheduler;
    const Clock& clock;
    std::function<void(const QString&)> toast;
    std::function<void(const QString&)> settingsToast;
    std::function<QCoro::Task<bool>(qint64)> waitForSocket;
    std::function<QCoro::Task<QJsonObject>(QJsonObject)> sendSignal;
    CallDiagnosticsRecorder recorder;
    bool recordingOpen = false;

    Scheduler::TimerId ringTimer = 0;
    std::optional<CallPhase> ringPhase;
    Scheduler::TimerId tickTimer = 0;
    bool tickerRunning = false;
    std::deque<QJsonObject> candidates;
    bool draining = false;
    bool ended = false;
    bool sharing = false;
    // Rises on reset and dispose: work of the call before it stops at its
    // next step instead of reaching the fresh session.
    quint64 epoch = 0;
    // Why the call ends, when it ends without its user's choice: published
    // with the ended session (CallViewState::endReason).
    QString endReason;
    int dialTicks = 0;
    int statsTicks = 0;
    // When the running call was answered, by the clock's monotonic reading,
    // which counts on while the machine sleeps and which nobody sets: the
    // call time is read from it, since a sleeping process misses its ticks
    // and the wall clock may be set during the call.
    std::optional<qint64> answeredAtMs;
    // Outcomes that end a call and are still telling the peer so.
    int endSignals = 0;
    WaitList endSignalWaiters;
    // The call was reset and its media are not closed yet: whichever comes
    // first closes them, the reset (after the end signals, if any are on
    // their way) or a next call's open.
    bool closeHeld = false;
    // Closes of the engine under way, and what waits for them to end.
    int closing = 0;
    WaitList closeWaiters;

    CallMediaEngine& engine() const { return *q.engine_; }
    bool disposed() const { return q.disposed_; }
    bool video() const { return machine.session().type == 1; }

    // ---- publishing (call_controller_publish.cpp) ------------------------

    void refresh();
    void record(const QString& text);
    void publish(const std::function<void(CallViewState&)>& change, bool withSession = false);
    void publishSession(const CallSession& session);

    // ---- timers (call_controller_timers.cpp) -----------------------------

    void cancelRingTimer();
    void syncRingTimer(CallPhase phase);
    void startTicker();
    void scheduleTick();
    void stopTicker();
    void onTick();
    // Whole seconds since the call was answered; 0 before.
    [[nodiscard]] qint64 answeredSeconds() const;
    // The machine's hang-up with the call time brought up to now first, so
    // the hang-up carries all of it even when no tick came since a sleep.
    CallOutcome hangupNow();
    QCoro::Task<> sampleStats();

    // ---- the machine's effects (call_controller_effects.cpp) -------------

    QCoro::Task<> dispatch(CallOutcome outcome);
    QCoro::Task<> afterReset(CallEffect effect, QString callId);
    QCoro::Task<> apply(const CallEffect& effect);
    QCoro::Task<> openMedia(bool withVideo);
    QCoro::Task<> failNegotiation(const QString& label, const QString& error);
    QCoro::Task<> handleConnectionFailed(QString error);
    QCoro::Task<> endCall();

    // ---- closing the media (call_controller_effects.cpp) -----------------

    void endSignalDone();
    QCoro::Task<> waitForEndSignals();
    QCoro::Task<> holdClose();
    QCoro::Task<> closeHeldMedia();
    QCoro::Task<> closeMedia();

    // ---- signals (call_controller_signals.cpp) ---------------------------

    // replyMatters false: the call the signal belongs to is gone already.
    QCoro::Task<> sendNow(QJsonObject request, bool replyMatters = true);
    void queueCandidate(const QJsonObject& request);
    QCoro::Task<> drainCandidates();
    QCoro::Task<> sendCandidate(QJsonObject request);

    // ---- screen sharing (call_controller_screen_share.cpp) ---------------

    QCoro::Task<> stopScreenShare();
};

} // namespace tessaro
