/*
 * Runs the sending half of a group call and opens the sessions for both halves. join captures the
 * microphone, opens the publish side, warms up the receive side, then runs the first publish
 * beside the first snapshot refresh. Publish, close and swap steps go through publishMutation,
 * which queues them on the publish side and, when the session is lost, awaits a rebuild that
 * republishes in their place. published_ ties track names to current mids, so queued steps read it
 * when they run. Awaits wrapped in live and steps wrapped in bound end with OwnerGone once life_
 * rises or the room is disposed.
 */
#include "domain/group_call/sfu_room.h"

#include "core/store/completion.h"
#include "core/util/clock.h"
#include "core/util/log.h"
#include "core/util/spawn.h"
#include "domain/group_call/sfu_exchange.h"
#include "domain/group_call/sfu_local_media.h"
#include "domain/group_call/sfu_room_diagnostics.h"
#include "domain/group_call/sfu_room_text.h"
#include "domain/group_call/sfu_trace.h"

#include <QScopeGuard>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace tessaro {

namespace {

// A step refused because its side was replaced meanwhile: to the room it is
// a lost session, so the caller goes through the same path as after a 4002.
QCoro::Task<> refusedOnReplacedSide()
{
    throw SfuFailure(SfuFailureKind::sessionGone, u"这条会话已经换掉了"_s, std::nullopt,
                     sfuop::session.toString());
    // Not reached, but its presence makes the function a coroutine: the failure travels inside the
    // returned task and surfaces at the co_await, not at the call that builds the task.
    co_return;
}

// The SFU took none of these tracks: the others do not get them.
SfuFailure tracksRefused(const QStringList& names)
{
    return SfuFailure(SfuFailureKind::rejected,
                      u"上游没有接受任何一个 track（"_s + names.join(u"、"_s) +
                          u"），别人听不到/看不到我"_s,
                      SfuFailure::codeRejected, sfuop::publish.toString());
}

// The counterpart for a room that went or left. It ends with OwnerGone and not an SfuFailure, so
// publishMutation does not answer it with a rebuild.
QCoro::Task<> refusedAfterLeave()
{
    throw OwnerGone{};
    co_return;
}

} // namespace

// The api, scheduler and clock pointers in parts are dereferenced here, so they must be set.
// parts_ is declared before the references, and those before the trace and the timers, which is
// the order this list depends on.
SfuRoom::SfuRoom(SfuRoomParts parts, QString selfUserId, QString roomId, QObject* parent)
    : QObject(parent), parts_(std::move(parts)), api_(*parts_.api), scheduler_(*parts_.scheduler),
      clock_(*parts_.clock), selfUserId_(std::move(selfUserId)), roomId_(std::move(roomId)),
      trace_(std::make_unique<SfuTrace>(clock_)), heartbeatTimer_(scheduler_),
      pollTimer_(scheduler_), levelTimer_(scheduler_), screenHealthTimer_(scheduler_)
{}

SfuRoom::~SfuRoom()
{
    // Gone without dispose: nothing of ours may answer the connections.
    for (const SidePtr& side : {publishSide_, receiveSide_}) {
        if (side)
            unwatch(*side);
    }
    // The listener is held by the window's media, which is shared between calls and would
    // otherwise keep an entry for a room that no longer exists.
    unregisterScreenListener();
    // Only the one-shot timers need cancelling by hand; the SfuPeriodicTimer members stop
    // themselves when they are destroyed.
    if (retryTimer_)
        scheduler_.cancel(retryTimer_);
    if (trackRetryTimer_)
        scheduler_.cancel(trackRetryTimer_);
}

// ---------------------------------------------------------------- state

void SfuRoom::publishView(const SfuRoomView& view)
{
    if (disposed_)
        return;
    // The microphone flags are stamped on here, so callers change micPublished_ or
    // micPublishPending_ and publish any view; they need not copy the flags themselves. After
    // dispose the view stays frozen.
    view_ = view.copyWith({.micPublished = micPublished_, .micPublishPending = micPublishPending_});
    emit viewChanged(view_);
}

void SfuRoom::record(const QString& text, bool failure)
{
    trace_->record(text, failure);
}

void SfuRoom::count(qint64 SfuTraceCounters::*counter)
{
    trace_->increment(counter);
}

// Wraps a step for the queue. Leaving is checked before a replaced side, so a step of a room that
// left ends with OwnerGone and does not ask for a rebuild of a session nobody wants.
std::function<QCoro::Task<>()> SfuRoom::bound(SidePtr side, SideOperation operation)
{
    // The queue may reach the step after the room went or left, or after
    // the side was replaced: then the step must not touch either.
    return [self = QPointer<SfuRoom>(this), life = life_, side = std::move(side),
            operation = std::move(operation)]() -> QCoro::Task<> {
        // The null check has to come first, since the other two read members of the room.
        if (self.isNull() || self->life_ != life || self->disposed_)
            return refusedAfterLeave();
        if (side->discarded)
            return refusedOnReplacedSide();
        return operation(side);
    };
}

// Asks the SFU for a session and builds the connection and queue around it. The caller stores the
// side and then calls watchPoison, because only the caller knows which member the side belongs in.
QCoro::Task<SfuRoom::SidePtr> SfuRoom::createSide(QString purpose)
{
    if (disposed_)
        throw OwnerGone{};
    const QPointer<SfuRoom> self(this);
    // Taken before the await, so that a leave during the request shows as a changed number
    // afterwards, even if the room was joined again in between.
    const quint64 life = life_;
    SfuApi& api = api_;
    const QString roomId = roomId_;
    const QString sessionId = co_await OwnerGuard(this)(api.createSession(purpose, roomId));
    if (self->life_ != life || self->disposed_) {
        // The room left while the SFU made the session: give it back.
        if (!sessionId.isEmpty())
            spawn(api.leave(roomId, {sessionId}, false), u"group call orphan session"_s);
        throw OwnerGone{};
    }
    if (sessionId.isEmpty())
        throw SfuFailure(SfuFailureKind::rejected, u"服务端没有返回会话 id"_s,
                         SfuFailure::codeRejected, sfuop::session.toString());
    // Noted before the connection is made, so the session is on the list even if building the rest
    // of the side throws.
    ownSessions_ << sessionId;
    auto side = std::make_shared<Side>();
    side->purpose = purpose;
    side->sessionId = sessionId;
    side->connection = parts_.connectionFactory();
    side->queue = std::make_unique<SfuSessionQueue>(sessionId);
    watchIncoming(side);
    co_return side;
}

// Returns the publish side to work on. A running rebuild is waited for first, so that a step is
// not queued on the session being replaced; a poisoned side is not reused and gives way to a new
// one.
QCoro::Task<SfuRoom::SidePtr> SfuRoom::ensurePublish()
{
    if (publishRebuild_)
        co_await live(awaitCompletion(publishRebuild_));
    if (publishSide_ && !publishSide_->queue->isPoisoned())
        co_return SidePtr(publishSide_); // a copy: co_return moves from a member
    SidePtr side = co_await live(createSide(u"publish"_s));
    publishSide_ = side;
    watchPoison(side);
    co_return side;
}

// Lets concurrent callers share one opening. The first caller starts it and the later ones wait on
// the same Completion, so the prewarm and a subscription step that overlap do not create two
// receive sessions.
QCoro::Task<SfuRoom::SidePtr> SfuRoom::ensureReceive()
{
    std::shared_ptr<Opening> opening = receiveOpening_;
    if (!opening) {
        opening = std::make_shared<Opening>();
        opening->done = Completion::make();
        // Stored before the spawn, so a caller that arrives while the opening runs finds it and
        // does not start its own.
        receiveOpening_ = opening;
        spawn(
            [](QPointer<SfuRoom> self, std::shared_ptr<Opening> opening) -> QCoro::Task<> {
                // The room and the opening come in as parameters, not captures: a coroutine copies
                // its parameters into its frame, while captures would die with this temporary
                // lambda at the first suspension.
                std::exception_ptr error;
                try {
                    opening->side = co_await self->openReceive();
                } catch (...) {
                    error = std::current_exception();
                }
                // Cleared before the waiters are told, so one that tries again after a failure
                // starts a new opening instead of getting the failed one back. The comparison
                // leaves a newer opening alone.
                if (self && self->receiveOpening_ == opening)
                    self->receiveOpening_.reset();
                if (error)
                    opening->done->fail(error);
                else
                    opening->done->succeed();
            }(QPointer<SfuRoom>(this), opening),
            u"group call receive opening"_s);
    }
    co_await live(awaitCompletion(opening->done));
    co_return SidePtr(opening->side); // a copy: every waiter gets the side
}

// The body of one shared opening, with the same order as ensurePublish: wait for a rebuild, reuse
// a healthy side, else create one. Call it through ensureReceive, which keeps two of these from
// overlapping.
QCoro::Task<SfuRoom::SidePtr> SfuRoom::openReceive()
{
    if (receiveRebuild_)
        co_await live(awaitCompletion(receiveRebuild_));
    if (receiveSide_ && !receiveSide_->queue->isPoisoned())
        co_return SidePtr(receiveSide_);
    SidePtr side = co_await live(createSide(u"receive"_s));
    receiveSide_ = side;
    watchPoison(side);
    co_return side;
}

// Opens the receive side early, beside the first publish, so the first subscriptions need not wait
// for a session. A failure is only logged: the next ensureReceive starts a fresh opening.
void SfuRoom::prewarmReceive()
{
    spawn(
        [](QPointer<SfuRoom> self) -> QCoro::Task<> {
            try {
                co_await self->ensureReceive();
            } catch (const OwnerGone&) {
                throw;
            } catch (...) {
                logEvent(groupCallLogTag, u"预建接收会话失败（忽略，马上会再试）："_s +
                                              sfuErrorText(std::current_exception()));
            }
        }(QPointer<SfuRoom>(this)),
        u"group call prewarm"_s);
}

void SfuRoom::watchIncoming(const SidePtr& side)
{
    // The side owns the connection, and the connection holds this slot. A strong pointer in the
    // slot would form a cycle that keeps both alive for good.
    const std::weak_ptr<Side> weak = side;
    side->watching << connect(side->connection.get(), &SfuPeerConnection::incomingTrack, this,
                              [this, weak](const SfuIncomingTrack& track) {
                                  onIncomingTrack(weak, track);
                              })
                   << connect(side->connection.get(), &SfuPeerConnection::soundOutputFailed, this,
                              [this] {
                                  if (!disposed_ && !streamsClosed_)
                                      emit soundOutputFailed();
                              });
}

// Cuts the room off from the connection's signals without closing the connection. The list is
// emptied as well, so a second call does nothing.
void SfuRoom::unwatch(Side& side)
{
    for (const QMetaObject::Connection& c : std::as_const(side.watching))
        QObject::disconnect(c);
    side.watching.clear();
}

void SfuRoom::onIncomingTrack(const std::weak_ptr<Side>& weak, const SfuIncomingTrack& track)
{
    const SidePtr side = weak.lock();
    if (disposed_ || !side || side->purpose != u"receive"_s)
        return;
    // A track is matched to its member by mid alone, so its subscription must be in subscriptions_
    // before the track arrives; one that comes without an owner is dropped and not kept for later.
    const std::optional<Subscription> owner = ownerOfMid(track.mid);
    if (!owner) {
        logEvent(groupCallLogTag, u"收到不认识的 mid("_s + track.mid + u")，先丢"_s);
        return;
    }
    const SfuIncomingMedia media{owner->userId, owner->trackName, track.stream};
    // A later track on the same mid replaces the earlier entry, so the hash holds the latest media
    // for each mid.
    incomingByMid_.insert(track.mid, media);
    if (streamsClosed_)
        return;
    emit incomingMedia(media);
    if (track.kind == u"video"_s)
        syncScreenHealth();
}

std::optional<SfuRoom::Subscription> SfuRoom::ownerOfMid(const QString& mid) const
{
    // Without this an empty mid would match a subscription whose own mid is still empty. The
    // result is a copy, so it stays valid when subscriptions_ changes.
    if (mid.isEmpty())
        return std::nullopt;
    for (const Subscription& subscription : subscriptions_) {
        if (subscription.mid == mid)
            return subscription;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- publishing

QCoro::Task<> SfuRoom::publishMutation(QString label, SideOperation operation, QStringList needs)
{
    // A snapshot read meanwhile may not show what this step publishes yet.
    ++publishesRunning_;
    // The guard runs on each way out, thrown or returned. It holds a QPointer because this
    // coroutine can still be unwinding after the room was destroyed.
    const auto running = qScopeGuard([self = QPointer<SfuRoom>(this)] {
        if (self)
            --self->publishesRunning_;
    });
    const SidePtr side = co_await live(ensurePublish());
    std::optional<SfuFailure> lost;
    try {
        co_await live(side->queue->run(label, bound(side, std::move(operation))));
        co_return;
    } catch (const SfuFailure& failure) {
        if (!failure.requiresRebuild())
            throw;
        // Kept past the handler because C++ allows no co_await inside a catch block, and the
        // rebuild has to be awaited.
        lost = failure;
    }
    record(label + u" 失败："_s + lost->operation() + u"（"_s + lost->message() +
               u"）→ 重建发布会话"_s,
           true);
    co_await live(startPublishRebuild(side));
    // The rebuild republished every publishable track: what the step was for,
    // unless the SFU refused the tracks the step was there to publish.
    if (!publishSide_ || publishSide_->queue->isPoisoned())
        throw *lost;
    // Example: a share needs tracks A and B, and the rebuilt session refused B. B is on the new
    // side's refused list, so the step fails naming B, although A was taken. With empty needs
    // nothing is checked.
    QStringList refused;
    for (const QString& name : std::as_const(needs)) {
        if (publishSide_->refused.contains(name))
            refused << name;
    }
    if (!refused.isEmpty())
        throw tracksRefused(refused);
}

// Completes the SDP exchange that a publish or close reply began. When the SFU replied with an
// offer of its own, completeSfuExchange has answered it, and that is counted as a renegotiation.
QCoro::Task<> SfuRoom::finishExchange(SidePtr side, SfuExchangeResult result, QString label)
{
    const SfuExchangeStep step =
        co_await live(completeSfuExchange(*side->connection, api_, side->sessionId, result));
    if (step == SfuExchangeStep::offerAnswered) {
        count(&SfuTraceCounters::renegotiations);
        record(label + u"：SFU 回的是 offer，已作答并交回"_s);
    }
}

// Posts a prepared offer and settles its outcome in a fixed order: finish the exchange, wait for
// the connection, note the mids, then judge the per-track results. It must run as a queued step,
// since the offer belongs to the connection's current negotiation.
QCoro::Task<> SfuRoom::publishTracks(SidePtr side, SfuPreparedSdp prepared)
{
    count(&SfuTraceCounters::publishes);
    QList<SfuPublishTrack> tracks;
    for (const SfuTrackMid& entry : std::as_const(prepared.mids))
        tracks << SfuPublishTrack{entry.name, entry.mid};
    const SfuExchangeResult result =
        co_await live(api_.publish(side->sessionId, prepared.sdp, tracks));
    co_await live(finishExchange(side, result, u"publish"_s));
    record(u"发布已交回上游（接着等建连）"_s);
    // Waits up to connectWaitMs, 10 s. On a timeout the step fails before published_ is touched,
    // so a publish that never connected leaves no new mids behind.
    const bool connected = co_await live(side->connection->waitConnected(connectWaitMs));
    if (!connected)
        throw SfuFailure::fromCode(u"发布后 ICE 没能连通（可能要走 TURN）"_s,
                                   sfuop::publish.toString());
    for (const SfuTrackMid& entry : std::as_const(prepared.mids)) {
        // A known name gets its new mid in place, which keeps the list in the order first
        // published; a rebuild gives the same tracks other mids. Only an unknown name is appended.
        const auto it =
            std::find_if(published_.begin(), published_.end(),
                         [&](const SfuTrackMid& held) { return held.name == entry.name; });
        if (it != published_.end())
            it->mid = entry.mid;
        else
            published_ << entry;
    }
    record(u"与上游建连完成"_s);

    QStringList accepted;
    for (const SfuTrackResult& track : std::as_const(result.tracks)) {
        if (!track.failed())
            accepted << track.trackName;
    }
    QStringList preparedTexts;
    QStringList notAccepted;
    for (const SfuTrackMid& entry : std::as_const(prepared.mids)) {
        preparedTexts << entry.name + u"→"_s + entry.mid;
        if (!accepted.contains(entry.name))
            notAccepted << entry.name;
    }
    record(u"发布 "_s + QString::number(prepared.mids.size()) + u" 条："_s +
           preparedTexts.join(u"、"_s) + u"（上游接受了 "_s +
           (accepted.isEmpty() ? u"0"_s : accepted.join(u"、"_s)) + u" 条）"_s);
    for (const SfuTrackResult& track : result.failedTracks()) {
        const QString text = u"track "_s + track.trackName + u" 发布失败："_s + track.errorCode +
                             u" "_s + track.errorDescription;
        logEvent(groupCallLogTag, text);
        record(text, true);
    }
    // A reply without per-track results accepted everything it was given.
    for (const SfuTrackMid& entry : std::as_const(prepared.mids))
        side->refused.removeAll(entry.name);
    // Old refusals of these names were just removed, so the list shows only the latest outcome for
    // each track. An empty result list is skipped here, because notAccepted then holds all names
    // although nothing was refused.
    if (!result.tracks.isEmpty())
        side->refused << notAccepted;
    // Only a total refusal is thrown. With two tracks sent and one accepted, the step succeeds and
    // the other name stays in side->refused, where publishMutation reads it after a rebuild.
    if (!notAccepted.isEmpty() && accepted.isEmpty() && !result.tracks.isEmpty())
        throw tracksRefused(notAccepted);
}

// Prepares and posts within the same step, so no other queued operation can change the connection
// between the making of the offer and its exchange.
QCoro::Task<> SfuRoom::publishAll(SidePtr side, QList<SfuLocalTrack> tracks)
{
    const SfuPreparedSdp prepared = co_await live(side->connection->preparePublish(tracks));
    co_await live(publishTracks(side, prepared));
}

// Runs beside join and reports through done. The await is not wrapped in live, and every exception
// is caught, so that done is settled on each path; otherwise join would wait on it without end.
QCoro::Task<> SfuRoom::firstPublish(std::shared_ptr<Completion> done)
{
    const QPointer<SfuRoom> self(this);
    std::exception_ptr error;
    try {
        co_await publishMutation(u"publish"_s, [this](SidePtr side) {
            return publishAll(std::move(side), media().publishableTracks());
        });
    } catch (...) {
        error = std::current_exception();
    }
    // Reached even when the room went during the publish, hence the check before a member is
    // written.
    if (self)
        micPublishPending_ = false;
    if (error)
        done->fail(error);
    else
        done->succeed();
}

QCoro::Task<> SfuRoom::join()
{
    const QPointer<SfuRoom> self(this);
    record(u"进房间（房间 "_s + roomId_ + u"）"_s);
    // Clears what an earlier try left. The silence clock starts at now, so time spent before this
    // join does not count as silence towards silenceDropMs.
    lossRebuilt_ = false;
    lastHeardMs_ = clock_.monotonicMs();
    unpublishedSinceMs_.reset();
    publishView(view_.copyWith({.phase = SfuRoomPhase::joining,
                                .roomId = roomId_,
                                .error = QString(),
                                .movedAway = false}));

    // Both stages, setting up and the first publish, leave their error here, so the cleanup below
    // is written once for either.
    std::exception_ptr failure;
    const auto firstDone = Completion::make();
    try {
        co_await live(media().startMicrophone());
        record(u"麦克风采到了"_s);
        co_await live(ensurePublish());
        record(u"发布会话建好了"_s);
        prewarmReceive();
        // Set before the spawn, because firstPublish clears the flag when it ends and may run
        // straight away. The view is then published again only to carry the flag.
        micPublishPending_ = true;
        publishView(view_);
        spawn(firstPublish(firstDone), u"group call first publish"_s);
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_await live(refreshBestEffort());
        // The refresh can itself end the call, for instance when the SFU no longer holds this
        // member. Then the failed phase is left standing and no timers are started.
        if (view_.phase != SfuRoomPhase::failed) {
            publishView(view_.copyWith({.phase = SfuRoomPhase::joined}));
            startHeartbeat();
            startStateRefresh();
            startLevelPolling();
        }
        try {
            // The room already shows as joined here; only now does join wait for the microphone to
            // be published.
            co_await live(awaitCompletion(firstDone));
        } catch (const OwnerGone&) {
            throw;
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure) {
        // The publish session of a failed join goes back to the SFU with what
        // it carries: a retry's join publishes on a new one, one m-line per
        // track, instead of adding a second microphone beside the first.
        if (const SidePtr side = std::exchange(publishSide_, nullptr))
            discardSide(side);
        published_.clear();
        publishView(
            view_.copyWith({.phase = SfuRoomPhase::failed, .error = sfuErrorMessage(failure)}));
        std::rethrow_exception(failure);
    }
    record(u"发布落地"_s);
    // The earlier refresh may have read a snapshot taken before the publish was through; this one
    // can show the member's own tracks.
    co_await live(refreshBestEffort());
}

// ---------------------------------------------------------------- mute

QCoro::Task<> SfuRoom::setMicrophoneEnabled(bool enabled)
{
    // The local switch comes first: if it throws, no mute state is announced that the microphone
    // does not have.
    media().setMicrophoneEnabled(enabled);
    co_await announceMute(!enabled);
}

QCoro::Task<> SfuRoom::announceMute(bool muted)
{
    if (disposed_)
        co_return;
    muted_ = muted;
    // Stays set when the post fails, which is how the heartbeat knows to send the state again.
    // Example: mute, then unmute while the first post is out; the first reply finds muted_ false
    // against its own true and leaves the flag for the second.
    mutePending_ = true;
    try {
        co_await live(api_.setMuted(roomId_, muted));
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        record(u"静音态上报失败（下次心跳再试）："_s + sfuErrorText(std::current_exception()),
               true);
        co_return;
    }
    // A later switch that is still on its way carries the state that counts.
    if (muted_ == muted)
        mutePending_ = false;
    record(u"静音态已上报："_s + (muted ? u"静音中"_s : u"开麦"_s));
}

// ---------------------------------------------------------------- screen

QList<SfuLocalTrack> SfuRoom::shareTracks() const
{
    QList<SfuLocalTrack> tracks;
    for (const SfuLocalTrack& track : media().publishableTracks()) {
        if (track.name.startsWith(u"screen"_s))
            tracks << track;
    }
    return tracks;
}

void SfuRoom::registerScreenListener()
{
    // Drops an earlier registration first, so the room holds at most one listener and one replaced
    // capture starts one swap.
    unregisterScreenListener();
    screenListener_ = media().addScreenTrackReplacedListener([self = QPointer<SfuRoom>(this)] {
        if (self)
            self->onScreenTrackReplaced();
    });
}

void SfuRoom::unregisterScreenListener()
{
    // The id is cleared as it is taken, so repeated calls, as from stopScreenShare and then the
    // destructor, remove the listener once.
    if (screenListener_)
        media().removeScreenTrackReplacedListener(*std::exchange(screenListener_, std::nullopt));
}

QCoro::Task<> SfuRoom::startScreenShare(std::optional<QString> sourceId, bool withAudio)
{
    if (disposed_ || media().hasScreen())
        co_return;
    // A failure here needs no undoing, since neither the view nor the listener has changed yet.
    co_await live(media().startScreen(sourceId, withAudio));
    publishView(view_.copyWith({.screenSharing = true}));
    registerScreenListener();
    QStringList names;
    for (const SfuLocalTrack& track : shareTracks())
        names << track.name;
    std::exception_ptr failure;
    try {
        // The names go along as needs: if the session is rebuilt on the way, the share counts as
        // published only when the new session took these tracks.
        co_await live(publishMutation(
            u"publish-screen"_s,
            [this](SidePtr side) { return publishAll(std::move(side), shareTracks()); }, names));
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // Undoes the start in reverse order: listener, view, capture. The error is thrown last, so the
    // caller sees a room that is no longer sharing.
    unregisterScreenListener();
    publishView(view_.copyWith({.screenSharing = false}));
    media().stopScreen();
    std::rethrow_exception(failure);
}

QCoro::Task<> SfuRoom::stopScreenShare()
{
    unregisterScreenListener();
    // Also while the publish side is being rebuilt: the capture stops at
    // once, and the close waits for the rebuilt side.
    if (disposed_ || !media().hasScreen())
        co_return;
    // Read before the capture stops, because shareTracks lists what the media holds at that
    // moment.
    QStringList names;
    for (const SfuLocalTrack& track : shareTracks())
        names << track.name;
    media().stopScreen();
    publishView(view_.copyWith({.screenSharing = false}));
    co_await live(closeScreenTracks(names));
}

QString SfuRoom::publishedMid(const QString& name) const
{
    for (const SfuTrackMid& entry : published_) {
        if (entry.name == name)
            return entry.mid;
    }
    return {};
}

void SfuRoom::forgetPublished(const QStringList& names)
{
    published_.removeIf([&](const SfuTrackMid& entry) { return names.contains(entry.name); });
}

// Closes the named tracks on the SFU and forgets them. They are forgotten even when the close
// fails, since their capture is over, and the failure is thrown after that.
QCoro::Task<> SfuRoom::closeScreenTracks(QStringList names)
{
    const bool anyPublished = std::any_of(names.cbegin(), names.cend(), [this](const QString& n) {
        return !publishedMid(n).isEmpty();
    });
    std::exception_ptr failure;
    // A running rebuild may be publishing these tracks anew.
    if (anyPublished || publishRebuild_) {
        try {
            // The mids are read when the step runs: a rebuild before it
            // gives the tracks new ones, or drops them.
            co_await live(publishMutation(u"close-screen"_s, [this, names](SidePtr side) {
                QStringList mids;
                for (const QString& name : names) {
                    if (const QString mid = publishedMid(name); !mid.isEmpty())
                        mids << mid;
                }
                // Nothing left to close, for example because a rebuild dropped the tracks. The
                // queue still expects a task, so it gets one that finishes at once.
                if (mids.isEmpty())
                    return []() -> QCoro::Task<> { co_return; }();
                return closeMids(std::move(side), mids, u"close-screen"_s);
            }));
        } catch (const OwnerGone&) {
            throw;
        } catch (...) {
            failure = std::current_exception();
        }
    }
    forgetPublished(names);
    if (failure)
        std::rethrow_exception(failure);
    const SidePtr side = publishSide_;
    // With the default limit of 16 and two tracks per share, eight closed shares give 16 dead
    // m-lines and keep the session; the ninth gives 18 and renews it. The renewal is spawned, so
    // stopping a share does not wait for it.
    if (side && side->deadMids > parts_.deadMidLimit && !publishRebuild_ &&
        view_.phase == SfuRoomPhase::joined) {
        record(u"发布会话的废 m-line 到了 "_s + QString::number(side->deadMids) +
               u" 条 → 换新会话"_s);
        spawn(startPublishRebuild(side), u"group call publish renewal"_s);
    }
}

QCoro::Task<> SfuRoom::closeMids(SidePtr side, QStringList mids, QString label)
{
    // Without a prepared SDP the close goes out with no offer, and the last argument of
    // closeTracks is then true.
    const std::optional<SfuPreparedSdp> prepared =
        co_await live(side->connection->prepareClose(mids));
    const std::optional<QString> offer =
        prepared ? std::optional<QString>(prepared->sdp) : std::nullopt;
    const SfuExchangeResult result =
        co_await live(api_.closeTracks(side->sessionId, mids, offer, !prepared.has_value()));
    // Closed tracks keep their m-lines: the connection carries them dead.
    side->deadMids += static_cast<int>(mids.size());
    // The dead m-lines are counted before this await, so they count even if finishing the exchange
    // fails.
    co_await live(finishExchange(side, result, label));
}

// The media calls this as a plain callback, which cannot await, so the swap runs as its own
// spawned task.
void SfuRoom::onScreenTrackReplaced()
{
    spawn(swapScreenTracks(), u"group call screen swap"_s);
}

// Brings the published share in line with a replaced capture. With no capture left the share ends;
// tracks the new capture lacks are closed; the rest get the new track under their old mid, so
// subscribers need not subscribe again.
QCoro::Task<> SfuRoom::swapScreenTracks()
{
    if (disposed_)
        co_return;
    QStringList publishedShare;
    for (const SfuTrackMid& entry : std::as_const(published_)) {
        if (entry.name.startsWith(u"screen"_s))
            publishedShare << entry.name;
    }
    if (!media().hasScreen()) {
        unregisterScreenListener();
        publishView(view_.copyWith({.screenSharing = false}));
        record(u"共享采集重建失败：这一趟共享结束（关掉 "_s +
                   (publishedShare.isEmpty() ? u"无"_s : publishedShare.join(u"、"_s)) + u"）"_s,
               true);
        co_await live(closeScreenTracks(publishedShare));
        co_return;
    }
    QStringList wanted;
    for (const SfuLocalTrack& track : shareTracks())
        wanted << track.name;
    QStringList lost;
    // Example: A and B are published and the new capture offers only A. B is closed here, and A
    // goes on to the swap below.
    for (const QString& name : std::as_const(publishedShare)) {
        if (!wanted.contains(name))
            lost << name;
    }
    if (!lost.isEmpty()) {
        record(u"共享采集重建后少了几路："_s + lost.join(u"、"_s) + u" → 关掉"_s);
        co_await live(closeScreenTracks(lost));
    }
    for (const QString& name : std::as_const(wanted)) {
        // Looked up anew for each name, because the awaits before it may have changed published_.
        // A track that was never published is not published here either.
        if (publishedMid(name).isEmpty())
            continue;
        // A queued step returns no value, so the outcome comes back through this flag. It is
        // shared because the step can outlast this coroutine's interest in it.
        auto swapped = std::make_shared<bool>(false);
        try {
            co_await live(
                publishMutation(u"swap-screen"_s, [name, swapped](SidePtr side) -> QCoro::Task<> {
                    // The inner coroutine takes its values as parameters, which live in its frame;
                    // the captures of the outer lambda may be gone by the time replaceTrackByName
                    // resumes.
                    return [](SidePtr side, QString name,
                              std::shared_ptr<bool> swapped) -> QCoro::Task<> {
                        *swapped = co_await side->connection->replaceTrackByName(name);
                    }(std::move(side), name, swapped);
                }));
        } catch (const OwnerGone&) {
            throw;
        } catch (...) {
            record(u"共享采集重建："_s + name + u" 换轨失败（"_s +
                       sfuErrorText(std::current_exception()) + u"）"_s,
                   true);
            // One track that fails does not hold up the others: its picture or sound stays as it
            // was, and the loop goes on.
            continue;
        }
        if (*swapped)
            record(u"共享采集重建："_s + name + u" 已换到新轨（mid 不变）"_s);
        else
            record(u"共享采集重建："_s + name + u" 没挂回去（这条发布可能已经不在）"_s, true);
    }
}

// ---------------------------------------------------------------- diagnostics

SfuRoomDiagnostics SfuRoom::diagnostics() const
{
    SfuRoomDiagnostics d;
    d.roomId = roomId_;
    d.phase = view_.phase;
    d.epoch = snapshot_.epoch;
    if (publishSide_)
        d.publishSession = publishSide_->sessionId;
    if (receiveSide_)
        d.receiveSession = receiveSide_->sessionId;
    for (const Subscription& s : subscriptions_)
        d.subscriptions << sfuSubscriptionLine(s.key, s.mid, s.publisherSessionId);
    for (const SfuTrackMid& entry : published_)
        d.published << entry.name + u" → "_s + entry.mid;
    d.activeSpeaker = view_.activeSpeaker;
    // A plain pointer into the room: the diagnostics must not be read after the room is destroyed.
    // The other fields are copies taken at the time of the call.
    d.trace = trace_.get();
    return d;
}

} // namespace tessaro
