/*
 * Keeps a list of live calls, at most one per conversation, from room frames, the user's own joins
 * and leaves, and answers of the SFU. A frame adds, replaces or removes a record at once, while
 * verify() only removes and onLeftRoom() only adds. These two wait for the SFU, and the list can
 * change meanwhile, so they compare the state before and after the wait and let newer events win.
 * A change of the list is followed by rearm() or a stop of the timer, then by changed().
 */
#include "domain/group_call/group_call_presence_tracker.h"

#include "core/platform/time_providers.h"
#include "core/platform/window_container.h"
#include "core/util/json_value.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "data/api/sfu_api.h"
#include "domain/group_call/sfu_room_text.h"
#include "domain/group_call/sfu_trace.h"

#include <algorithm>

namespace tessaro {

namespace {

// A boolean only where the frame clearly says one: a boolean, a number (not
// 0), or the texts "1", "true", "0", "false" in any case and with blanks
// around; anything else counts as missing.
std::optional<bool> strictBool(const QJsonValue& value)
{
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() != 0;
    if (value.isString()) {
        const QString text = value.toString().trimmed().toLower();
        if (text == u"1" || text == u"true")
            return true;
        if (text == u"0" || text == u"false")
            return false;
    }
    return std::nullopt;
}

QString frameText(const QJsonObject& data, const QString& key)
{
    return asText(data.value(key)).trimmed();
}

// The SFU's "room" answer: whether anybody but the left-out sessions is in
// the room; none when it could not be asked.
QCoro::Task<std::optional<bool>> roomHasMembers(SfuApi& api, QString roomId, QStringList leftOut)
{
    try {
        const SfuRoomState state = co_await api.roomState(roomId);
        // An empty member list gives false, a definite answer on which verify() drops the call; a
        // failed request gives none and drops nothing.
        co_return std::any_of(state.members.cbegin(), state.members.cend(),
                              [&](const SfuRoomMember& m) {
                                  return m.sessionId.isEmpty() || !leftOut.contains(m.sessionId);
                              });
    } catch (const OwnerGone&) {
        // Passed on ahead of the catch-all, which would otherwise turn it into a "could not tell"
        // answer.
        throw;
    } catch (...) {
        logEvent(groupCallLogTag, QStringLiteral("回查房间 ") + roomId + QStringLiteral(" 失败：") +
                                      sfuErrorText(std::current_exception()));
        co_return std::nullopt;
    }
}

} // namespace

GroupCallPresenceTracker::GroupCallPresenceTracker(RoomCheck roomCheck, Scheduler& scheduler,
                                                   QObject* parent)
    : QObject(parent), roomCheck_(std::move(roomCheck)), timer_(scheduler)
{}

GroupCallPresenceTracker::~GroupCallPresenceTracker() = default;

// The index holds only until live_ changes, so the coroutines look it up again after their wait.
int GroupCallPresenceTracker::indexOf(const QString& conversationId) const
{
    for (int i = 0; i < live_.size(); ++i) {
        if (live_.at(i).conversationId == conversationId)
            return i;
    }
    return -1;
}

void GroupCallPresenceTracker::onRoomEvent(const QJsonObject& data, const QString& currentRoomId)
{
    const QString roomId = frameText(data, QStringLiteral("room_id"));
    const std::optional<bool> live = strictBool(data.value(QStringLiteral("live")));
    // A frame without a room id or a clear "live" value is dropped before noteNews(), so it cannot
    // cancel an onLeftRoom() answer on its way.
    if (roomId.isEmpty() || !live)
        return;
    // Both sides without "group-": a frame may carry the prefix.
    if (!currentRoomId.isEmpty() &&
        groupRoomIdOfConversation(currentRoomId) == groupRoomIdOfConversation(roomId))
        return;
    const QString conversationId = groupConversationIdOfRoom(roomId);
    const int at = indexOf(conversationId);
    // Counted even when the frame changes nothing, such as an end for a call not held: an answer
    // asked for before it is out of date all the same.
    noteNews(conversationId);

    if (!*live) {
        if (at < 0)
            return;
        live_.removeAt(at);
        rearm();
        emit changed();
        return;
    }

    const std::optional<GroupCallLive> previous =
        at >= 0 ? std::optional<GroupCallLive>(live_.at(at)) : std::nullopt;
    GroupCallLive next;
    next.conversationId = conversationId;
    next.roomId = roomId;
    next.callId = frameText(data, QStringLiteral("call_id"));
    // Two empty call ids count as the same call. started and members carry over only within one
    // call; name and starter carry over from whatever record the conversation had.
    const bool sameCall = previous && previous->callId == next.callId;
    // Within a call the flag only rises: c1 announced with started true stays true when its next
    // frame says false or nothing, while a c2 without the flag begins as false.
    if (strictBool(data.value(QStringLiteral("started"))).value_or(false))
        next.started = true;
    else
        next.started = sameCall && previous->started;
    next.name = frameText(data, QStringLiteral("name"));
    if (next.name.isEmpty() && previous)
        next.name = previous->name;
    next.starter = frameText(data, QStringLiteral("starter"));
    if (next.starter.isEmpty() && previous)
        next.starter = previous->starter;
    // A negative count, such as the fallback -1, means unknown. 0 is a real count and replaces the
    // earlier number.
    const qint64 members = asInt(data.value(QStringLiteral("members")), -1);
    if (members >= 0)
        next.members = members;
    else if (sameCall)
        next.members = previous->members;

    if (at >= 0)
        live_[at] = next;
    else
        live_.append(next);
    rearm();
    emit changed();
}

std::optional<GroupCallLive> GroupCallPresenceTracker::liveIn(const QString& conversationId) const
{
    const int at = indexOf(conversationId);
    return at >= 0 ? std::optional<GroupCallLive>(live_.at(at)) : std::nullopt;
}

std::optional<GroupCallLive> GroupCallPresenceTracker::pendingInvite() const
{
    // Walked from the back because calls of new conversations are appended there.
    for (auto it = live_.crbegin(); it != live_.crend(); ++it) {
        if (it->started && !dismissed_.contains(it->inviteKey()))
            return *it;
    }
    return std::nullopt;
}

void GroupCallPresenceTracker::dismiss(const GroupCallLive& live)
{
    const QString key = live.inviteKey();
    // A repeated dismissal returns before changed(), so listeners are not woken for nothing.
    if (dismissed_.contains(key))
        return;
    dismissed_.insert(key);
    emit changed();
}

void GroupCallPresenceTracker::onJoinedRoom(const QString& conversationId)
{
    // A join is news too: an onLeftRoom() answer from the user's previous call must not add the
    // room back while he is in it again.
    noteNews(conversationId);
    const int at = indexOf(conversationId);
    // With the key kept as dismissed, a later frame that announces this same call as started
    // brings no invitation.
    if (at >= 0)
        dismissed_.insert(live_.takeAt(at).inviteKey());
    rearm();
    emit changed();
}

QCoro::Task<> GroupCallPresenceTracker::onLeftRoom(QString conversationId, quint64 generation,
                                                   QStringList ownSessions)
{
    const OwnerGuard guard(this);
    if (generation != resets_)
        co_return;
    // Both counters are needed. A reset clears news_, so a count of 1 can become 0 and, after one
    // more frame, 1 again; only resets_ then shows that the answer belongs to the time before.
    const quint64 asked = newsOf(conversationId);
    const quint64 resets = resets_;
    std::optional<bool> hasMembers;
    try {
        hasMembers = co_await guard(
            roomCheck_(groupRoomIdOfConversation(conversationId), std::move(ownSessions)));
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        logEvent(groupCallLogTag, QStringLiteral("回查房间失败（保持原状）：") +
                                      sfuErrorText(std::current_exception()));
        co_return;
    }
    // No answer counts like a "no" here: only a definite "yes" adds a call. The indexOf() check
    // keeps the list at one record per conversation.
    if (hasMembers != true || resets != resets_ || newsOf(conversationId) != asked ||
        indexOf(conversationId) >= 0)
        co_return;
    // The answer tells no call id, name or count, so these stay empty, and started stays false,
    // which makes pendingInvite() pass the call by.
    GroupCallLive live;
    live.conversationId = conversationId;
    live.roomId = groupRoomIdOfConversation(conversationId);
    live_.append(live);
    rearm();
    emit changed();
}

quint64 GroupCallPresenceTracker::newsOf(const QString& conversationId) const
{
    // Gives 0 for a conversation without news and adds no entry for it.
    return news_.value(conversationId);
}

void GroupCallPresenceTracker::noteNews(const QString& conversationId)
{
    ++news_[conversationId];
}

QCoro::Task<> GroupCallPresenceTracker::verify()
{
    const OwnerGuard guard(this);
    // Iterates over a copy, since frames, joins and the removal below can change live_ while a
    // check is on its way.
    const QList<GroupCallLive> held = live_;
    for (const GroupCallLive& call : held) {
        std::optional<bool> hasMembers;
        try {
            // No session is left out here, so whoever is listed keeps the call live.
            hasMembers = co_await guard(roomCheck_(call.roomId, {}));
        } catch (const OwnerGone&) {
            throw;
        } catch (...) {
            logEvent(groupCallLogTag, QStringLiteral("回查房间失败（保持原状）：") +
                                          sfuErrorText(std::current_exception()));
            // A failed check keeps its own call and does not stop the checks of the others.
            continue;
        }
        // None also differs from false, so a call is kept when nobody could tell.
        if (hasMembers != false)
            continue;
        // A frame may have announced a newer call of this conversation while
        // the check was on its way: the empty room says nothing about that one.
        const int at = indexOf(call.conversationId);
        if (at < 0 || live_.at(at).inviteKey() != call.inviteKey())
            continue;
        live_.removeAt(at);
        rearm();
        emit changed();
    }
}

void GroupCallPresenceTracker::reset()
{
    timer_.stop();
    // Done even when there is nothing to clear, because a check may still be waiting and must find
    // its answer outdated.
    ++resets_;
    news_.clear();
    if (live_.isEmpty() && dismissed_.isEmpty())
        return;
    live_.clear();
    dismissed_.clear();
    emit changed();
}

void GroupCallPresenceTracker::rearm()
{
    if (live_.isEmpty()) {
        timer_.stop();
        return;
    }
    // A running timer is left alone; restarting it with each frame could put off the check for as
    // long as frames keep coming.
    if (timer_.running())
        return;
    timer_.start(verifyIntervalMs, [this] { spawn(verify(), groupCallLogTag.toString()); });
}

GroupCallPresenceTracker::RoomCheck groupCallRoomCheck(SfuApi& api)
{
    // The function holds a reference, so api must outlive the tracker that keeps it. The moved
    // texts become parameters of the coroutine itself and therefore last through its wait.
    return [&api](QString roomId, QStringList leftOut) {
        return roomHasMembers(api, std::move(roomId), std::move(leftOut));
    };
}

const Provider<GroupCallPresenceTracker> groupCallPresenceProvider{
    QStringLiteral("groupCallPresence"), [](WindowContainer& c) {
        return std::make_unique<GroupCallPresenceTracker>(
            groupCallRoomCheck(c.read(sfuApiProvider)), c.read(schedulerProvider));
    }};

} // namespace tessaro
