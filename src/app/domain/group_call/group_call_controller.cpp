/*
 * Runs one group call on the SfuRoom it owns and folds the room's state, the roster, the
 * microphone flag and the shown screen into a view sent out by signal. start connects the room's
 * signals, loads the members and joins; from then on room changes and user actions end in refresh,
 * which builds the view anew. hangup and dispose both release the hub, let the room go and meet in
 * writeRecord, where a flag stops a second record. The member coroutines await under an
 * OwnerGuard, and their handlers pass OwnerGone on but log other errors.
 */
#include "domain/group_call/group_call_controller.h"

#include "core/platform/call_keep_alive.h"
#include "core/platform/call_pip.h"
#include "core/util/clock.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "domain/group_call/group_call_hub.h"
#include "domain/group_call/sfu_local_media.h"
#include "domain/group_call/sfu_room.h"
#include "domain/group_call/sfu_room_text.h"
#include "domain/group_call/sfu_trace.h"

#include <algorithm>

namespace tessaro {

namespace {

const QString kScreen = QStringLiteral("screen");

// Call it only inside a catch block: the reason comes from std::current_exception(), which is null
// elsewhere.
void logFailure(const QString& text)
{
    logEvent(groupCallLogTag, text + sfuErrorText(std::current_exception()));
}

// Takes the pointer instead of using the controller, so that dispose can spawn it without tying it
// to the controller's lifetime.
QCoro::Task<> releasePip(CallPip* pip)
{
    if (!pip)
        co_return;
    try {
        if (co_await pip->isInPip())
            co_await pip->leave();
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        logFailure(QStringLiteral("退出画中画失败："));
    }
}

QCoro::Task<> stopKeepAlive(CallKeepAlive* keepAlive)
{
    if (keepAlive)
        co_await keepAlive->stop();
}

} // namespace

GroupCallController::GroupCallController(std::unique_ptr<SfuRoom> room, QString name,
                                         GroupCallControllerParts parts, QObject* parent)
    : QObject(parent), room_(std::move(room)), name_(std::move(name)), parts_(std::move(parts))
{}

GroupCallController::~GroupCallController()
{
    // room_ is declared first and so destroyed last. Without this, a signal sent while it is torn
    // down would reach handlers whose other members are already gone, since QObject drops its
    // connections later still.
    for (const QMetaObject::Connection& c : std::as_const(roomConnections_))
        disconnect(c);
}

// ---------------------------------------------------------------- start

QCoro::Task<> GroupCallController::start()
{
    if (disposed_)
        co_return;
    const OwnerGuard guard(this);
    // Set before the join, so that room events arriving while it runs already find the room.
    if (parts_.hub)
        parts_.hub->setRoom(room_.get());
    // A second start after a failed join finds the connections in place; connecting again would
    // run each handler twice per signal.
    if (roomConnections_.isEmpty()) {
        roomConnections_ << connect(room_.get(), &SfuRoom::viewChanged, this, [this] { refresh(); })
                         << connect(room_.get(), &SfuRoom::incomingMedia, this,
                                    [this](const SfuIncomingMedia& m) { onIncoming(m); })
                         << connect(room_.get(), &SfuRoom::droppedMedia, this,
                                    [this](const SfuIncomingMedia& m) { onDropped(m); })
                         << connect(room_.get(), &SfuRoom::shareLost, this,
                                    [this] { notice(QStringLiteral("call.shareFailed")); })
                         << connect(room_.get(), &SfuRoom::soundOutputFailed, this,
                                    [this] { onSoundOutputFailed(); });
    }
    refresh();

    if (parts_.loadMembers) {
        try {
            const QList<GroupMember> members = co_await guard(parts_.loadMembers());
            if (disposed_)
                co_return;
            roster_.replace(members);
        } catch (const OwnerGone&) {
            // Must stand before catch (...), which would log it and let the code go on to use
            // members of a controller that is gone.
            throw;
        } catch (...) {
            logFailure(QStringLiteral("群成员名单取不到（只影响显示名字）："));
        }
    }
    // dispose may have run during an await, so the flag is read again before each further step;
    // otherwise a closed call would still be joined.
    if (disposed_)
        co_return;

    try {
        co_await guard(room_->join());
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        logFailure(QStringLiteral("进房间失败："));
    }
    if (disposed_)
        co_return;
    // The phase is asked as well as the exception caught, since a join can end in the failed phase
    // without throwing.
    if (room_->view().phase != SfuRoomPhase::failed && parts_.keepAlive)
        co_await guard(parts_.keepAlive->start(false));
    if (disposed_)
        co_return;
    try {
        co_await guard(room_->media().setSpeakerEnabled(true));
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        logFailure(QStringLiteral("设置音频路由失败（忽略）："));
    }
    refresh();
}

// ---------------------------------------------------------------- snapshot

SfuRoomView GroupCallController::shownRoom()
{
    const SfuRoomView& live = room_->view();
    const QString& self = room_->selfUserId();
    // With an empty own id there is nobody to look for, so the snapshot counts as listing the
    // user.
    const bool listed =
        self.isEmpty() || std::any_of(live.participants.cbegin(), live.participants.cend(),
                                      [](const SfuParticipant& p) { return p.isMe; });
    if (live.phase == SfuRoomPhase::joined && listed) {
        lastKnown_ = live;
        return live;
    }
    // While the room rebuilds, and while a snapshot that does not list the
    // user waits for the room to make out what it means (the SFU lost his
    // sessions, or started again with nobody in the room), the room's member
    // list is no picture of the call: the screens keep the one they last
    // had, never an empty room, and nobody is announced as gone.
    if (!lastKnown_ ||
        (live.phase != SfuRoomPhase::joined && live.phase != SfuRoomPhase::rebuilding))
        return live;
    // Only the member list and microphone flags come from the last good view; phase, error and the
    // rest stay live. If three members were shown and a rebuild reports none, the three stay while
    // the phase reads rebuilding.
    return live.copyWith({.participants = lastKnown_->participants,
                          .micPublished = lastKnown_->micPublished,
                          .micPublishPending = lastKnown_->micPublishPending});
}

qint64 GroupCallController::elapsedMs() const
{
    if (!joinedAtMonotonicMs_ || !parts_.clock)
        return 0;
    // Joined at 5000 and left at 65000 gives 60000, however late it is asked; before the hang-up
    // the current reading takes the place of the 65000.
    return std::max<qint64>(0, leftAtMonotonicMs_.value_or(parts_.clock->monotonicMs()) -
                                   *joinedAtMonotonicMs_);
}

void GroupCallController::noteLeaving()
{
    // The first call wins: a dispose after a hangup keeps the hang-up time, so the time spent
    // leaving is not counted.
    if (!leftAtMonotonicMs_ && parts_.clock)
        leftAtMonotonicMs_ = parts_.clock->monotonicMs();
}

void GroupCallController::refresh()
{
    if (disposed_)
        return;
    const SfuRoomView room = shownRoom();
    // The empty check makes both readings stay at the first joined phase. They are taken together,
    // one as a date and one for measuring.
    if (!joinedAtMs_ && room.phase == SfuRoomPhase::joined && parts_.clock) {
        joinedAtMs_ = parts_.clock->nowMs();
        joinedAtMonotonicMs_ = parts_.clock->monotonicMs();
    }
    for (const QString& left : departures_.note(room, roster_, room_->selfUserId()))
        named(QStringLiteral("group.callMemberLeft"), left);
    const auto sharer = std::find_if(room.participants.cbegin(), room.participants.cend(),
                                     [](const SfuParticipant& p) { return p.sharing; });
    // The stage picture is kept only while its own member is the sharer found here. This must
    // precede the view below, which copies shownScreen_.
    if (sharer == room.participants.cend() ||
        (shownScreen_ && shownScreen_->userId != sharer->userId))
        shownScreen_.reset();

    GroupCallView next;
    next.phase = room.phase;
    next.members = groupCallRows(room, roster_, micOn_, room_->selfUserId());
    next.activeSpeaker = room.activeSpeaker;
    next.screenMedia = shownScreen_;
    next.micOn = micOn_;
    next.micPublished = room.micPublished;
    next.micPublishPending = room.micPublishPending;
    // The user's own share is left out here and reported by screenSharing. toggleScreenShare
    // relies on the split: screenSharing means stop, a sharer means refuse.
    for (const GroupCallMember& row : std::as_const(next.members)) {
        if (row.inCall && row.sharing && !row.isMe) {
            next.sharer = row;
            break;
        }
    }
    next.screenSharing = room.screenSharing;
    next.canShareScreen = true;
    next.inPip = false;
    next.error = room.error;
    next.ended = room.ended;
    next.movedAway = room.movedAway;
    // Stored before the signal, so a slot that calls view() gets the new state.
    view_ = next;
    emit viewChanged(view_);
}

void GroupCallController::onIncoming(const SfuIncomingMedia& media)
{
    if (disposed_ || media.trackName != kScreen)
        return;
    shownScreen_ = media;
    refresh();
}

void GroupCallController::onDropped(const SfuIncomingMedia& media)
{
    // A member shares one screen: a drop of the sharer's screen is a drop of
    // the picture on the stage, also when it names another stream of that
    // share (a new subscription of it) than the one shown.
    if (disposed_ || media.trackName != kScreen || !shownScreen_ ||
        media.userId != shownScreen_->userId)
        return;
    // Cleared before refresh, so the emitted view no longer holds the lost picture.
    shownScreen_.reset();
    refresh();
    named(QStringLiteral("group.callShareLost"), media.userId);
}

void GroupCallController::onSoundOutputFailed()
{
    if (disposed_ || unheardTold_)
        return;
    unheardTold_ = true;
    notice(QStringLiteral("group.callPeersUnheard"));
}

// ---------------------------------------------------------------- controls

QCoro::Task<> GroupCallController::toggleMicrophone()
{
    if (disposed_)
        co_return;
    const OwnerGuard guard(this);
    const bool next = !micOn_;
    try {
        co_await guard(room_->setMicrophoneEnabled(next));
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        logFailure(QStringLiteral("开关麦克风失败："));
        notice(QStringLiteral("group.callMicFailed"));
        co_return;
    }
    // Changed only once the room has accepted it; after a failure the flag and the view keep the
    // old state.
    micOn_ = next;
    refresh();
}

QCoro::Task<> GroupCallController::toggleScreenShare(std::optional<QString> sourceId,
                                                     bool withAudio)
{
    if (disposed_)
        co_return;
    const OwnerGuard guard(this);
    if (view_.screenSharing) {
        co_await guard(stopSharing());
        co_return;
    }
    if (!view_.canShareScreen)
        co_return;
    // One sharer per room.
    if (view_.sharer) {
        notice(QStringLiteral("group.callShareTaken"));
        co_return;
    }
    bool granted = false;
    try {
        granted = co_await guard(room_->media().requestScreenSharePermission());
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        logFailure(QStringLiteral("请求投屏授权失败："));
        notice(QStringLiteral("call.shareFailed"));
        co_return;
    }
    if (!granted) {
        notice(QStringLiteral("call.shareRefused"));
        co_return;
    }
    // The permission request may take a while, and the call can be disposed or leave the joined
    // phase meanwhile, so both are checked again.
    if (disposed_ || view_.phase != SfuRoomPhase::joined)
        co_return;
    // The platform's own step before a capture (a foreground service where
    // one is needed) does nothing on the desktop.
    try {
        co_await guard(room_->startScreenShare(std::move(sourceId), withAudio));
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        logFailure(QStringLiteral("共享屏幕失败："));
        notice(QStringLiteral("call.shareFailed"));
        co_return;
    }
    refresh();
}

QCoro::Task<> GroupCallController::stopSharing()
{
    const OwnerGuard guard(this);
    try {
        co_await guard(room_->stopScreenShare());
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        logFailure(QStringLiteral("停止共享失败："));
        notice(QStringLiteral("call.shareFailed"));
    }
    // Runs after a failure too, so the view shows what the room really says about the share.
    refresh();
}

// ---------------------------------------------------------------- the end

QCoro::Task<> GroupCallController::hangup()
{
    if (disposed_)
        co_return;
    const OwnerGuard guard(this);
    // Taken before the first await, so that slow leaving does not lengthen the recorded call.
    noteLeaving();
    if (parts_.hub)
        parts_.hub->release(room_.get());
    co_await guard(releasePip(parts_.pip));
    try {
        co_await guard(room_->leave());
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        logFailure(QStringLiteral("退出时关会话失败（忽略）："));
    }
    // Read after the leave, whose result it holds. A failed leave does not skip this step;
    // writeRecord decides from what is there.
    co_await guard(writeRecord(room_->lastLeave()));
    if (parts_.keepAlive)
        co_await guard(parts_.keepAlive->stop());
    refresh();
}

void GroupCallController::dispose()
{
    if (disposed_)
        return;
    // Set before anything is spawned, so resumed coroutines and late calls to refresh see it and
    // stop.
    disposed_ = true;
    noteLeaving();
    for (const QMetaObject::Connection& c : std::as_const(roomConnections_))
        disconnect(c);
    roomConnections_.clear();
    const QString tag = groupCallLogTag.toString();
    if (parts_.hub)
        parts_.hub->release(room_.get());
    spawn(stopKeepAlive(parts_.keepAlive), tag);
    spawn(releasePip(parts_.pip), tag);
    // Its leave post goes out at once; the record waits for the reply, unless
    // the room goes with this controller before the reply comes.
    spawn(disposeRoom(), tag);
}

QCoro::Task<> GroupCallController::disposeRoom()
{
    const OwnerGuard guard(this);
    co_await guard(room_->dispose());
    // After a hangup that already wrote the record, recordWritten_ turns this into nothing.
    co_await guard(writeRecord(room_->lastLeave()));
}

QCoro::Task<> GroupCallController::writeRecord(std::optional<SfuLeaveResult> leave)
{
    if (recordWritten_ || !leave || !leave->announce)
        co_return;
    // Set before the await, so a dispose during a hangup's send cannot write a second record. A
    // failed send is therefore not tried again.
    recordWritten_ = true;
    if (leave->participants <= 1) {
        logEvent(groupCallLogTag, QStringLiteral("只有我一个人进过房间，不留通话记录"));
        co_return;
    }
    if (!parts_.writeRecord)
        co_return;
    // The SFU counts its room's time, and a room it made again (after a
    // restart) starts again from nothing: the call lasted at least as long
    // as the writer was in it.
    const qint64 own = elapsedMs() / 1000;
    if (own > leave->duration)
        logEvent(groupCallLogTag,
                 QStringLiteral("房间只算了 %1 秒，我在通话里 %2 秒（房间中途换过），记录按 %2 秒")
                     .arg(leave->duration)
                     .arg(own));
    // With 65900 ms on the own clock, own is 65: an SFU length of 40 gives 65, one of 90 stays 90.
    const qint64 seconds = std::max(leave->duration, own);
    const OwnerGuard guard(this);
    try {
        co_await guard(parts_.writeRecord(leave->participants, seconds));
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        logFailure(QStringLiteral("落通话记录失败（忽略）："));
    }
}

void GroupCallController::named(const QString& key, const QString& userId) const
{
    if (parts_.namedNotice)
        parts_.namedNotice(key, roster_.nameOf(userId));
}

void GroupCallController::notice(const QString& key) const
{
    if (parts_.notice)
        parts_.notice(key);
}

} // namespace tessaro
