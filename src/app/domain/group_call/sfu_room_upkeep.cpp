// SfuRoom: side rebuilds, the heartbeat, the snapshot poll, the reconcile
// retry, leave and dispose.

#include "core/store/completion.h"
#include "core/util/clock.h"
#include "core/util/log.h"
#include "core/util/spawn.h"
#include "domain/group_call/sfu_local_media.h"
#include "domain/group_call/sfu_room.h"
#include "domain/group_call/sfu_room_text.h"
#include "domain/group_call/sfu_trace.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace tessaro {

namespace {

// Runs one rebuild and settles its single-flight result; the slot forgets
// it only while it is still the remembered one.
QCoro::Task<> settle(QPointer<QObject> owner, std::shared_ptr<Completion>* slot,
                     std::shared_ptr<Completion> done, QCoro::Task<> work)
{
    std::exception_ptr error;
    try {
        co_await std::move(work);
    } catch (...) {
        error = std::current_exception();
    }
    if (owner && *slot == done)
        slot->reset();
    if (error)
        done->fail(error);
    else
        done->succeed();
}

// A leave that only hands sessions back ("closing" false); its reply means
// nothing to the room.
QCoro::Task<> leaveQuietly(SfuApi& api, QString roomId, QStringList sessionIds)
{
    try {
        co_await api.leave(roomId, sessionIds, false);
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        logEvent(groupCallLogTag,
                 u"丢弃旧会话失败（忽略）："_s + sfuErrorText(std::current_exception()));
    }
}

} // namespace

// ---------------------------------------------------------------- rebuilds

void SfuRoom::watchPoison(const SidePtr& side)
{
    const std::weak_ptr<Side> weak = side;
    side->queue->setOnPoison([self = QPointer<SfuRoom>(this), weak](const SfuFailure&) {
        const SidePtr side = weak.lock();
        // Only the room's current side is rebuilt; one already replaced (or
        // left) is nobody's any more.
        if (self.isNull() || self->disposed_ || !side || side->discarded)
            return;
        if (side == self->publishSide_) {
            self->publishView(self->view_.copyWith({.phase = SfuRoomPhase::rebuilding}));
            spawn(self->startPublishRebuild(side), u"group call publish rebuild"_s);
        } else if (side == self->receiveSide_) {
            self->publishView(self->view_.copyWith({.phase = SfuRoomPhase::rebuilding}));
            spawn(self->startReceiveRebuild(side), u"group call receive rebuild"_s);
        }
    });
}

QCoro::Task<> SfuRoom::startPublishRebuild(SidePtr failed)
{
    std::shared_ptr<Completion> done = publishRebuild_;
    if (!done) {
        if (failed && failed != publishSide_)
            co_return;
        done = Completion::make();
        publishRebuild_ = done;
        spawn(settle(this, &publishRebuild_, done, rebuildPublish()),
              u"group call publish rebuild"_s);
    }
    co_await live(awaitCompletion(std::move(done)));
}

QCoro::Task<> SfuRoom::startReceiveRebuild(SidePtr failed)
{
    std::shared_ptr<Completion> done = receiveRebuild_;
    if (!done) {
        if (failed && failed != receiveSide_)
            co_return;
        done = Completion::make();
        receiveRebuild_ = done;
        spawn(settle(this, &receiveRebuild_, done, rebuildReceive()),
              u"group call receive rebuild"_s);
    }
    co_await live(awaitCompletion(std::move(done)));
}

QCoro::Task<> SfuRoom::rebuildPublish()
{
    const bool sharePublished = !publishedMid(u"screen"_s).isEmpty();
    for (int attempt = 1;; ++attempt) {
        const SidePtr old = publishSide_;
        count(&SfuTraceCounters::rebuilds);
        record(u"重建发布会话（旧 "_s + (old ? old->sessionId : u"无"_s) + u"）"_s);
        publishSide_.reset();
        discardSide(old);
        publishView(view_.copyWith({.phase = SfuRoomPhase::rebuilding}));
        try {
            const SidePtr side = co_await live(createSide(u"publish"_s));
            publishSide_ = side;
            watchPoison(side);
            auto republished = std::make_shared<QStringList>();
            co_await live(
                side->queue->run(u"republish"_s, bound(side, [this, republished](SidePtr side) {
                                     return republish(std::move(side), republished);
                                 })));
            // A track not republished (its capture ended meanwhile) has no
            // sender on the new session: its old mid means nothing there.
            published_.removeIf([&republished](const SfuTrackMid& entry) {
                return !republished->contains(entry.name);
            });
            dropShareNotRepublished(side, *republished, sharePublished);
            publishView(view_.copyWith({.phase = SfuRoomPhase::joined}));
            co_return;
        } catch (const SfuFailure& failure) {
            // The poisoning of the new side asked for this very rebuild,
            // which is still running: unless this one goes on to another
            // session, nothing ever does. A session the SFU would not make,
            // or tracks it refused, fail the call.
            const bool stalled = failure.requiresRebuild() && publishSide_ &&
                                 publishSide_->queue->isPoisoned();
            if (!stalled || attempt >= publishRebuildAttempts) {
                publishView(
                    view_.copyWith({.phase = SfuRoomPhase::failed, .error = failure.message()}));
                co_return;
            }
        }
    }
}

QCoro::Task<> SfuRoom::republish(SidePtr side, std::shared_ptr<QStringList> names)
{
    const SfuPreparedSdp prepared =
        co_await live(side->connection->preparePublish(media().publishableTracks()));
    for (const SfuTrackMid& entry : prepared.mids)
        *names << entry.name;
    co_await live(publishTracks(side, prepared));
}

QCoro::Task<> SfuRoom::rebuildReceive()
{
    const SidePtr old = receiveSide_;
    count(&SfuTraceCounters::rebuilds);
    record(u"重建接收会话（旧 "_s + (old ? old->sessionId : u"无"_s) + u"）"_s);
    receiveSide_.reset();
    subscriptions_.clear();
    discardSide(old);
    // Nothing is subscribed now: the screen watch has nothing to watch.
    syncScreenHealth();
    if (!disposed_ && view_.phase == SfuRoomPhase::rebuilding)
        publishView(view_.copyWith({.phase = SfuRoomPhase::joined}));
    // The next reconciliation opens a new receive side.
    co_return;
}

void SfuRoom::discardSide(const SidePtr& side)
{
    if (!side)
        return;
    side->discarded = true;
    unwatch(*side);
    spawn(leaveQuietly(api_, roomId_, {side->sessionId}), u"group call discard side"_s);
    side->connection->close();
}

QCoro::Task<> SfuRoom::rebuildBothSides()
{
    publishView(view_.copyWith({.phase = SfuRoomPhase::rebuilding}));
    // The SFU ended the receive session with the member: the subscriptions
    // it held are gone too, and the next reconciliation makes them anew.
    co_await live(startReceiveRebuild(receiveSide_));
    co_await live(startPublishRebuild(publishSide_));
    if (view_.phase == SfuRoomPhase::joined) {
        // From now on a heartbeat that gets through shows the SFU took the
        // member back; one refused before that fails the call.
        lossRebuilt_ = true;
        refreshAgain_ = true;
        // The SFU took the member in anew, unmuted.
        if (muted_)
            spawn(announceMute(true), u"group call mute again"_s);
    }
}

void SfuRoom::dropShareNotRepublished(const SidePtr& side, const QStringList& republished,
                                      bool wasPublished)
{
    const QString screen = u"screen"_s;
    // A share still starting fails with its own start.
    if (!wasPublished || !media().hasScreen() ||
        (republished.contains(screen) && !side->refused.contains(screen)))
        return;
    QStringList names;
    for (const SfuLocalTrack& track : shareTracks())
        names << track.name;
    unregisterScreenListener();
    media().stopScreen();
    publishView(view_.copyWith({.screenSharing = false}));
    record(u"新的发布会话没接住共享 → 共享结束"_s, true);
    if (!streamsClosed_)
        emit shareLost();
    // Once this rebuild settled: what the new session took of the share goes.
    spawn(closeScreenTracks(names), u"group call share lost"_s);
}

void SfuRoom::closeSides()
{
    for (const SidePtr& side : {publishSide_, receiveSide_}) {
        if (!side)
            continue;
        side->discarded = true;
        unwatch(*side);
        side->connection->close();
    }
    publishSide_.reset();
    receiveSide_.reset();
    subscriptions_.clear();
    published_.clear();
    micPublished_ = false;
}

void SfuRoom::abandonSides()
{
    QStringList sessionIds;
    for (const SidePtr& side : {publishSide_, receiveSide_}) {
        if (side)
            sessionIds << side->sessionId;
    }
    closeSides();
    incomingByMid_.clear();
    speaker_.reset();
    stopScreenHealth();
    resetReconcileRetry();
    if (media().hasScreen()) {
        unregisterScreenListener();
        media().stopScreen();
        publishView(view_.copyWith({.screenSharing = false}));
    }
    if (!sessionIds.isEmpty())
        spawn(leaveQuietly(api_, roomId_, sessionIds), u"group call abandon sides"_s);
}

void SfuRoom::failMembership(const QString& reason)
{
    abandonSides();
    publishView(view_.copyWith({.phase = SfuRoomPhase::failed, .error = reason}));
}

void SfuRoom::yieldToOtherClient()
{
    abandonSides();
    publishView(
        view_.copyWith({.phase = SfuRoomPhase::failed, .error = QString(), .movedAway = true}));
}

// ---------------------------------------------------------------- heartbeat

void SfuRoom::startHeartbeat()
{
    if (heartbeatTimer_.running() || disposed_)
        return;
    heartbeatTimer_.start(heartbeatMs, [this] {
        if (disposed_ || view_.phase != SfuRoomPhase::joined || heartbeatBusy_)
            return;
        spawn(heartbeatTick(), u"group call heartbeat"_s);
    });
}

QCoro::Task<> SfuRoom::heartbeatTick()
{
    heartbeatBusy_ = true;
    const QPointer<SfuRoom> self(this);
    std::exception_ptr failure;
    try {
        co_await live(beat());
    } catch (...) {
        failure = std::current_exception();
    }
    if (self.isNull())
        co_return;
    heartbeatBusy_ = false;
    if (!failure)
        co_return;
    try {
        std::rethrow_exception(failure);
    } catch (const OwnerGone&) {
        throw;
    } catch (const SfuFailure& e) {
        count(&SfuTraceCounters::heartbeatFailures);
        if (e.kind() != SfuFailureKind::sessionGone)
            logEvent(groupCallLogTag, u"心跳失败（忽略）："_s + e.message());
    } catch (...) {
        count(&SfuTraceCounters::heartbeatFailures);
        logEvent(groupCallLogTag, u"心跳异常（忽略）："_s + sfuErrorText(failure));
    }
}

QCoro::Task<> SfuRoom::beat()
{
    // Only a heartbeat sent after the rebuild ended speaks of the new sessions.
    const bool afterLossRebuild = lossRebuilt_;
    const qint64 askedAtMs = clock_.monotonicMs();
    std::optional<SfuFailure> gone;
    std::optional<SfuHeartbeat> reply;
    try {
        reply = co_await live(api_.heartbeat(roomId_));
    } catch (const SfuFailure& failure) {
        if (failure.kind() != SfuFailureKind::sessionGone)
            throw;
        gone = failure;
    }
    if (gone) {
        // The SFU says this member is gone: the snapshot tells whether to
        // come back (both sides anew) or whether the call ended meanwhile.
        logEvent(groupCallLogTag, u"心跳被拒，SFU 说我不在房间里了："_s + gone->message());
        if (afterLossRebuild && lossRebuilt_) {
            record(u"重建后的第一次心跳又被拒 → 不再重建"_s, true);
            failMembership(gone->message());
        } else {
            co_await live(refreshRoomState());
        }
        // The tick counts as failed, whatever came of the refresh.
        throw *gone;
    }
    count(&SfuTraceCounters::heartbeats);
    lossRebuilt_ = false;
    heardAsOf(askedAtMs);
    if (mutePending_)
        co_await live(announceMute(muted_));
    if (reply->epoch != snapshot_.epoch && !disposed_)
        co_await live(refreshRoomState());
}

// ---------------------------------------------------------------- snapshot poll

void SfuRoom::startStateRefresh()
{
    if (pollTimer_.running() || disposed_)
        return;
    pollPeriodUs_ = snapshotPollMs * 1000;
    restartPollTimer(*pollPeriodUs_);
}

void SfuRoom::stopStateRefresh()
{
    pollTimer_.stop();
    pollPeriodUs_.reset();
}

void SfuRoom::restartPollTimer(qint64 periodUs)
{
    pollTimer_.start(std::llround(static_cast<double>(periodUs) / 1000.0),
                     [this] { spawn(pollTick(), u"group call poll"_s); });
}

QCoro::Task<> SfuRoom::pollTick()
{
    if (disposed_ || view_.phase != SfuRoomPhase::joined)
        co_return;
    const qint64 startedMs = clock_.monotonicMs();
    bool slow = false;
    try {
        co_await live(refreshRoomState(std::nullopt, true));
        slow = clock_.monotonicMs() - startedMs >= slowPollMs;
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        logEvent(groupCallLogTag,
                 u"定期回查失败（退一步再试）："_s + sfuErrorText(std::current_exception()));
        slow = true;
    }
    notePollPeriod(slow);
}

void SfuRoom::notePollPeriod(bool slow)
{
    if (!pollPeriodUs_ || !pollTimer_.running())
        return;
    const qint64 next =
        slow ? std::min<qint64>(std::llround(static_cast<double>(*pollPeriodUs_) * 1.5),
                                snapshotPollMaxMs * 1000)
             : snapshotPollMs * 1000;
    if (next == *pollPeriodUs_)
        return;
    pollPeriodUs_ = next;
    restartPollTimer(next);
}

// ---------------------------------------------------------------- reconcile retry

void SfuRoom::scheduleReconcileRetry()
{
    if (disposed_ || view_.phase != SfuRoomPhase::joined)
        return;
    const qint64 delay = retryDelayMs_.value_or(reconcileRetryFirstMs);
    retryDelayMs_ = std::min(delay * 2, reconcileRetryMaxMs);
    if (retryTimer_)
        scheduler_.cancel(retryTimer_);
    retryTimer_ = scheduler_.schedule(delay, [self = QPointer<SfuRoom>(this)] {
        if (self.isNull())
            return;
        self->retryTimer_ = 0;
        spawn(self->reconcileRetryTick(), u"group call reconcile retry"_s);
    });
}

void SfuRoom::resetReconcileRetry()
{
    if (retryTimer_)
        scheduler_.cancel(retryTimer_);
    retryTimer_ = 0;
    retryDelayMs_.reset();
}

QCoro::Task<> SfuRoom::reconcileRetryTick()
{
    if (disposed_ || view_.phase != SfuRoomPhase::joined)
        co_return;
    try {
        co_await live(refreshRoomState(std::nullopt, true));
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        logEvent(groupCallLogTag,
                 u"补订阅重试没成（退一步再来）："_s + sfuErrorText(std::current_exception()));
    }
}

void SfuRoom::armTrackRetry()
{
    if (trackRetryTimer_)
        scheduler_.cancel(trackRetryTimer_);
    trackRetryTimer_ = 0;
    // One whose time came is asked for by the refresh at hand, or by the
    // reconcile retry after it.
    const qint64 nowMs = clock_.monotonicMs();
    const std::optional<qint64> askMs = refusals_.nextAskMs(nowMs);
    if (!askMs || disposed_)
        return;
    trackRetryTimer_ = scheduler_.schedule(*askMs - nowMs, [self = QPointer<SfuRoom>(this)] {
        if (self.isNull())
            return;
        self->trackRetryTimer_ = 0;
        spawn(self->reconcileRetryTick(), u"group call track retry"_s);
    });
}

QCoro::Task<> SfuRoom::refreshBestEffort()
{
    try {
        co_await live(refreshRoomState());
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        const QString text = sfuErrorText(std::current_exception());
        logEvent(groupCallLogTag, u"进房间拉快照失败（忽略，推送/回查会补）："_s + text);
        record(u"拉快照失败（忽略）："_s + text, true);
    }
}

// ---------------------------------------------------------------- leave

void SfuRoom::stopTimers()
{
    heartbeatTimer_.stop();
    stopStateRefresh();
    levelTimer_.stop();
    if (trackRetryTimer_)
        scheduler_.cancel(std::exchange(trackRetryTimer_, 0));
}

QCoro::Task<> SfuRoom::leave()
{
    if (disposed_)
        co_return;
    // A second leave while one runs waits for it: one post, one reset.
    if (leaving_) {
        co_await OwnerGuard(this)(awaitCompletion(leaving_));
        co_return;
    }
    const auto done = Completion::make();
    leaving_ = done;
    const QPointer<SfuRoom> self(this);
    std::exception_ptr error;
    try {
        co_await leaveOnce();
    } catch (...) {
        error = std::current_exception();
    }
    if (self && leaving_ == done)
        leaving_.reset();
    done->succeed();
    if (error)
        std::rethrow_exception(error);
}

QCoro::Task<> SfuRoom::leaveOnce()
{
    // Every step started before this one ends at its next await.
    ++life_;
    stopTimers();
    record(u"离开房间"_s);
    publishView(view_.copyWith({.phase = SfuRoomPhase::leaving}));

    QStringList sessionIds;
    for (const SidePtr& side : {publishSide_, receiveSide_}) {
        if (side)
            sessionIds << side->sessionId;
    }
    if (!sessionIds.isEmpty()) {
        try {
            const SfuLeaveResult result =
                co_await OwnerGuard(this)(api_.leave(roomId_, sessionIds, true));
            if (result.announce || !lastLeave_)
                lastLeave_ = result;
            if (result.announce)
                record(u"房间空了："_s + QString::number(result.participants) + u" 人 / "_s +
                       QString::number(result.duration) + u" 秒，记录由我落"_s);
        } catch (const OwnerGone&) {
            throw;
        } catch (...) {
            logEvent(groupCallLogTag,
                     u"离开房间时关会话失败（忽略）："_s + sfuErrorText(std::current_exception()));
        }
    }
    closeSides();
    micPublishPending_ = false;
    muted_ = false;
    mutePending_ = false;
    speaker_.reset();
    unregisterScreenListener();
    stopScreenHealth();
    resetReconcileRetry();
    // A join after this asks for every track afresh.
    refusals_ = SfuTrackRefusals();
    incomingByMid_.clear();
    media().dispose();
    publishView(SfuRoomView{});
}

QCoro::Task<> SfuRoom::dispose()
{
    if (disposed_)
        co_return;
    co_await leave();
    if (disposed_)
        co_return;
    disposed_ = true;
    stopTimers();
    stopScreenHealth();
    resetReconcileRetry();
    streamsClosed_ = true;
}

} // namespace tessaro
