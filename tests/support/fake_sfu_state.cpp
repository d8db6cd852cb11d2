/*
 * Plays the server of group calls on nine HTTP routes and keeps rooms, members and media sessions
 * in memory. Each route leads to Impl::handle, which counts the call, applies a queued fault and
 * runs the operation; publish, subscribe, renegotiate and close are coroutines that wait for the
 * media plane. An operation that may alter the member list takes its JSON first, makes the change
 * and calls settle(), which raises the epoch and emits roomChanged if the list differs. Once
 * watchHeartbeats() has set a scheduler, one timer per member drops those whose heartbeats stop.
 */
#include "fake_sfu_state.h"

#include "core/util/clock.h"
#include "core/util/json_value.h"
#include "core/util/scheduler.h"
#include "core/util/spawn.h"
#include "fake_messaging_server.h"
#include "fake_session_state.h"
#include "scripted_sfu_media_plane.h"

#include <QJsonArray>
#include <QPointer>
#include <algorithm>
#include <array>
#include <exception>
#include <variant>

namespace tessaro::test {

using namespace Qt::StringLiterals;
using Responder = std::function<void(const FakeReply&)>;

namespace {

// Sizes the fault queues and call counters, which are indexed by the enum's own value, so a new
// Operation needs a larger number here.
constexpr int kOperations = 9;

int indexOf(FakeSfuState::Operation operation)
{
    return int(operation);
}

FakeReply refusal(int code, const QString& message)
{
    return FakeReply::envelope(code, message);
}

// A plane's refusal carries its own code (4005 asks the client to rebuild
// that side); any other failure of the plane is a plain refusal.
FakeReply planeRefusal(const std::exception& e)
{
    if (const auto* refused = dynamic_cast<const SfuPlaneRefusal*>(&e))
        return FakeReply::envelope(refused->code(), refused->message());
    return FakeReply::envelope(SfuFailure::codeRejected, QString::fromUtf8(e.what()));
}

FakeReply unknownSession(const QString& id)
{
    return refusal(SfuFailure::codeSessionGone, u"session not found: "_s + id);
}

QJsonObject trackReply(const QString& name, const SfuPlaneTrack& track)
{
    // Either error field alone makes the track a failed one, and a failed track goes out with an
    // empty mid even if the plane gave one.
    const bool failed = !track.errorCode.isEmpty() || !track.errorDescription.isEmpty();
    return {{u"track_name"_s, name},
            {u"mid"_s, failed ? QString() : track.mid},
            {u"status"_s, failed ? u"failed"_s : u"ok"_s},
            {u"error_code"_s, track.errorCode},
            {u"error_description"_s, track.errorDescription}};
}

} // namespace

FakeSfuState::Fault FakeSfuState::Fault::business(int code, const QString& message)
{
    Fault fault;
    fault.kind = Kind::business;
    fault.code = code;
    // Without a text the message is made from the code: 4005 gives "injected failure 4005".
    fault.message = message.isEmpty() ? u"injected failure %1"_s.arg(code) : message;
    return fault;
}

FakeSfuState::Fault FakeSfuState::Fault::serverError()
{
    Fault fault;
    fault.kind = Kind::serverError;
    return fault;
}

FakeSfuState::Fault FakeSfuState::Fault::held()
{
    Fault fault;
    fault.kind = Kind::held;
    return fault;
}

FakeSfuState::Fault FakeSfuState::Fault::emptySessionId()
{
    Fault fault;
    fault.kind = Kind::emptySessionId;
    return fault;
}

FakeSfuState::Fault FakeSfuState::Fault::trackError(const QString& trackName,
                                                    const QString& errorCode)
{
    Fault fault;
    fault.kind = Kind::trackErrors;
    fault.trackErrors.insert(trackName, errorCode);
    return fault;
}

FakeSfuState::Fault FakeSfuState::Fault::withoutOffer()
{
    Fault fault;
    fault.kind = Kind::withoutOffer;
    return fault;
}

// Returns a narrowed copy, so one fault can be queued for several users. A fault whose userId
// stays empty fits every caller.
FakeSfuState::Fault FakeSfuState::Fault::forUser(const QString& id) const
{
    Fault fault = *this;
    fault.userId = id;
    return fault;
}

// Lives in a shared_ptr because a call waiting for the plane holds it too and may finish after
// FakeSfuState is gone. A null owner marks that time.
struct FakeSfuState::Impl : std::enable_shared_from_this<FakeSfuState::Impl> {
    FakeSfuState* owner = nullptr;
    // Becomes null when the server is destroyed first; the destructor then has no routes to
    // remove.
    QPointer<FakeMessagingServer> server;
    // This and the clock are plain references, so both objects must outlive the calls that still
    // use them.
    FakeSessionState& sessions;
    const Clock& clock;
    std::unique_ptr<SfuMediaPlane> plane = std::make_unique<ScriptedSfuMediaPlane>();
    QHash<QString, Room> rooms;
    QHash<QString, Session> sessionsById;
    std::array<QList<Fault>, kOperations> faults;
    std::array<int, kOperations> calls{};
    int nextSession = 1;
    qint64 nextCall = 1;
    int maxMembers = FakeSfuState::defaultMaxMembers;
    // "<publisher session>/<track>" -> the code refusing a whole subscribe
    // that asks for it, or 0 to refuse that track alone.
    QHash<QString, int> refusedTracks;
    int nextSeedMid = 1;
    // Set once heartbeats are watched; a drop timer per member, keyed by
    // room and user.
    Scheduler* scheduler = nullptr;
    QHash<QString, Scheduler::TimerId> dropTimers;

    Impl(FakeSfuState* o, FakeSessionState& s, const Clock& c) : owner(o), sessions(s), clock(c) {}

    [[nodiscard]] bool open() const { return owner != nullptr; }

    // ---- rooms

    // What "room" lists of the room's members.
    [[nodiscard]] QJsonArray membersJson(const Room& room) const
    {
        // settle() compares this JSON to decide whether a change counts, so a field added here
        // also makes its changes raise the epoch and send events.
        QJsonArray members;
        for (const Member& member : room.members) {
            const auto publish = sessionsById.constFind(member.publishSession);
            QJsonArray tracks;
            if (publish != sessionsById.cend()) {
                for (const SfuPublishTrack& track : publish->tracks)
                    tracks.append(track.trackName);
            }
            members.append(
                QJsonObject{{u"user_id"_s, member.userId},
                            // A session that carries nothing is no publisher to the others.
                            {u"session_id"_s, tracks.isEmpty() ? QString() : member.publishSession},
                            {u"tracks"_s, tracks},
                            {u"muted"_s, member.muted}});
        }
        return members;
    }

    // An unknown room gives the same empty list as a room without members.
    [[nodiscard]] QJsonArray membersOf(const QString& roomId) const
    {
        const auto it = rooms.constFind(roomId);
        return it == rooms.cend() ? QJsonArray() : membersJson(*it);
    }

    // The pointer leads into the room's own list, so it must not be kept across a call that adds
    // or removes members or rooms.
    Member* member(const QString& roomId, const QString& userId)
    {
        const auto it = rooms.find(roomId);
        if (it == rooms.end())
            return nullptr;
        for (Member& m : it->members) {
            if (m.userId == userId)
                return &m;
        }
        return nullptr;
    }

    // Puts the user in the room, which is made when it does not exist; true
    // in `started` when this call began.
    void join(const QString& roomId, const QString& userId, bool& started)
    {
        auto it = rooms.find(roomId);
        started = it == rooms.end();
        if (started) {
            Room room;
            room.id = roomId;
            room.callId = u"call-%1"_s.arg(nextCall++);
            room.startedMs = clock.monotonicMs();
            room.starterUserId = userId;
            it = rooms.insert(roomId, room);
        }
        // A user already in the room keeps its place, its sessions and its muted state.
        if (member(roomId, userId))
            return;
        // The join time stands in for a first heartbeat, so a client that never sends one is timed
        // as well. `participants` keeps users who have left and lists a returning one once, which
        // leave() needs for its count.
        it->members.append(Member{userId, {}, {}, false, clock.monotonicMs()});
        if (!it->participants.contains(userId))
            it->participants.append(userId);
        armDrop(roomId, userId);
    }

    // ---- members that stop answering

    static QString memberKey(const QString& roomId, const QString& userId)
    {
        return roomId + u'|' + userId;
    }

    // (Re)starts the member's drop timer from its last heartbeat.
    void armDrop(const QString& roomId, const QString& userId)
    {
        // Without a scheduler there are no timers; watchHeartbeats() arms the members who joined
        // before it was called.
        if (!scheduler)
            return;
        const Member* m = member(roomId, userId);
        if (!m)
            return;
        const QString key = memberKey(roomId, userId);
        // The old timer is cancelled first, so a member has at most one.
        if (const auto timer = dropTimers.take(key))
            scheduler->cancel(timer);
        // Counted from the last heartbeat and not from now: a heartbeat 2000 ms ago leaves
        // dropAfterMs less 2000. An overdue member gets a delay of 0.
        const qint64 due = m->heartbeatMs + FakeSfuState::dropAfterMs - clock.monotonicMs();
        dropTimers.insert(key, scheduler->schedule(
                                   std::max<qint64>(due, 0),
                                   [weak = weak_from_this(), roomId, userId] {
                                       // The timer holds only a weak pointer, so it neither keeps
                                       // the state alive nor acts once the owner is gone.
                                       const std::shared_ptr<Impl> self = weak.lock();
                                       if (self && self->open())
                                           self->dropIfSilent(roomId, userId);
                                   }));
    }

    void dropIfSilent(const QString& roomId, const QString& userId)
    {
        // This timer has just fired, so its id is forgotten without a cancel.
        dropTimers.remove(memberKey(roomId, userId));
        const Member* m = member(roomId, userId);
        if (!m)
            return;
        const qint64 silentMs = clock.monotonicMs() - m->heartbeatMs;
        // A timer may fire a little early; the member is not late yet.
        if (silentMs < FakeSfuState::dropAfterMs) {
            // The heartbeat is unchanged, so the new timer waits only for the time still missing.
            armDrop(roomId, userId);
            return;
        }
        qInfo("FakeSfuState: %s dropped from room %s: no heartbeat for %lld s",
              qPrintable(userId), qPrintable(roomId.left(64)), silentMs / 1000);
        dropMember(roomId, userId);
    }

    // The member goes with its sessions, as a silent one does; the last one
    // closes the room.
    void dropMember(const QString& roomId, const QString& userId)
    {
        // Taken before the removal, because settle() needs the old list to see a difference.
        const QJsonArray before = membersOf(roomId);
        removeMember(roomId, userId);
        const auto room = rooms.find(roomId);
        if (room == rooms.end())
            return;
        if (room->members.isEmpty())
            closeRoom(room);
        else
            settle(roomId, before);
    }

    [[nodiscard]] bool silent(const Member& m) const
    {
        // Without a scheduler nobody counts as silent, so a closing leave then ends the room only
        // when no other member is in it.
        return scheduler && clock.monotonicMs() - m.heartbeatMs >= FakeSfuState::silentAfterMs;
    }

    // The member goes with its sessions; the room stays, empty or not.
    void removeMember(const QString& roomId, const QString& userId)
    {
        const Member* m = member(roomId, userId);
        if (!m)
            return;
        // A copy, because drop() clears the session fields in the member itself and the entry is
        // removed from the list below.
        const Member gone = *m;
        drop(gone.publishSession);
        drop(gone.receiveSession);
        if (const auto room = rooms.find(roomId); room != rooms.end())
            room->members.removeIf([&](const Member& other) { return other.userId == userId; });
        // Without this the timer would stay scheduled for a user who is no longer in the room.
        if (const auto timer = dropTimers.take(memberKey(roomId, userId)); timer && scheduler)
            scheduler->cancel(timer);
    }

    // The call is over: the room goes, with the event that says so.
    // Returns the room as it ended.
    Room closeRoom(QHash<QString, Room>::iterator room)
    {
        // Copied before the erase, since the event and the caller still need the room. Both
        // callers have emptied its member list by now, so the event lists nobody.
        Room ended = *room;
        rooms.erase(room);
        // The last event gets a higher epoch than the ones before it, so it can be told to be the
        // newest.
        ++ended.epoch;
        announce(ended, false, false);
        return ended;
    }

    // After a change that may alter what "room" answers: a new epoch and an
    // event when it did (or when the call just started).
    void settle(const QString& roomId, const QJsonArray& before, bool started = false)
    {
        const auto it = rooms.find(roomId);
        if (it == rooms.end())
            return;
        // Opening a receive session for someone already in the room changes nothing in the list,
        // so the epoch stays. Going from unmuted to muted changes it and raises the epoch by one.
        if (!started && membersJson(*it) == before)
            return;
        ++it->epoch;
        announce(*it, true, started);
    }

    // Uses the owner without a check, so a coroutine must test open() after its wait before it
    // gets here through settle().
    void announce(const Room& room, bool live, bool started)
    {
        emit owner->roomChanged(eventOf(room, live, started));
    }

    [[nodiscard]] RoomEvent eventOf(const Room& room, bool live, bool started) const
    {
        RoomEvent event;
        event.roomId = room.id;
        event.live = live;
        for (const Member& m : room.members)
            event.members.append(m.userId);
        event.epoch = room.epoch;
        event.callId = room.callId;
        event.started = started;
        event.starterUserId = room.starterUserId;
        // The starter's name stays empty when the session state does not know the user, as may
        // happen with a seeded one.
        if (const auto user = sessions.user(room.starterUserId))
            event.starter = user->realname;
        return event;
    }

    // ---- sessions

    // Forgets the session everywhere; its member stays.
    // By value: callers pass the member's own field, which this clears.
    void drop(QString sessionId)
    {
        const auto it = sessionsById.find(sessionId);
        if (it == sessionsById.end())
            return;
        // The member may hold this id in one of its two fields; clearing it keeps a member from
        // naming a session that no longer exists.
        if (Member* m = member(it->roomId, it->userId)) {
            if (m->publishSession == sessionId)
                m->publishSession.clear();
            if (m->receiveSession == sessionId)
                m->receiveSession.clear();
        }
        sessionsById.erase(it);
        // The plane hears of it last, when the session is out of the table and its member no
        // longer names it.
        plane->dropSession(sessionId);
    }

    // The caller's own session of that purpose, or the refusal to send.
    std::variant<Session*, FakeReply> ownSession(const QJsonObject& body, const FakeUser& user,
                                                 QStringView purpose)
    {
        const QString id = asText(body.value(u"session_id"));
        const auto it = sessionsById.find(id);
        if (id.isEmpty() || it == sessionsById.end())
            return unknownSession(id);
        // A session that exists but belongs to someone else gets a different code from one that is
        // gone.
        if (it->userId != user.id)
            return refusal(SfuFailure::codeSessionConflict, u"session of another user: "_s + id);
        // An empty purpose accepts both kinds of session, which renegotiate and close rely on.
        if (!purpose.isEmpty() && it->purpose != purpose)
            return refusal(SfuFailure::codeRejected,
                           u"a %1 session cannot do this: %2"_s.arg(it->purpose, id));
        // The pointer leads into sessionsById and may go stale when that changes. The coroutines
        // therefore copy the id before their first wait and look the session up again after it.
        return &*it;
    }

    // ---- the nine operations

    static void handle(const std::shared_ptr<Impl>& self, Operation operation, QJsonObject body,
                       const FakeUser& user, Responder respond)
    {
        // Counted before the faults, so callCount() includes the calls that a fault refuses.
        ++self->calls[indexOf(operation)];
        std::optional<Fault> fault;
        QList<Fault>& queued = self->faults[indexOf(operation)];
        // Takes the first fault that fits the caller and leaves the rest in order. With one for
        // user A and then one for everybody queued, a call by B uses the second and A's still
        // waits.
        for (qsizetype i = 0; i < queued.size(); ++i) {
            if (queued[i].userId.isEmpty() || queued[i].userId == user.id) {
                fault = queued.takeAt(i);
                break;
            }
        }
        // This kind and the server error answer before the operation runs, so rooms and sessions
        // stay as they were.
        if (fault && fault->kind == Fault::Kind::business) {
            respond(refusal(fault->code, fault->message));
            return;
        }
        if (fault && fault->kind == Fault::Kind::serverError) {
            respond(FakeReply::envelope(500, u"internal error"_s, QJsonValue::Null, 0, 500));
            return;
        }
        // Here the operation does run and change the state; only its reply is held back. The
        // wrapper goes around every reply, refusals included.
        if (fault && fault->kind == Fault::Kind::held)
            respond = [send = std::move(respond)](const FakeReply& reply) {
                send(reply.heldUntilReleased());
            };
        const QString tag = u"[fake SFU]"_s;
        // The remaining kinds matter to some operations only: session reads emptySessionId,
        // publish and subscribe read the track errors, and subscribe reads withoutOffer. Queued
        // for another operation, such a fault is used up without effect.
        switch (operation) {
        case Operation::session:
            respond(self->createSession(body, user, fault));
            return;
        case Operation::publish:
            spawn(publish(self, std::move(body), user, fault, std::move(respond)), tag);
            return;
        case Operation::subscribe:
            spawn(subscribe(self, std::move(body), user, fault, std::move(respond)), tag);
            return;
        case Operation::renegotiate:
            spawn(renegotiate(self, std::move(body), user, std::move(respond)), tag);
            return;
        case Operation::close:
            spawn(close(self, std::move(body), user, std::move(respond)), tag);
            return;
        case Operation::room:
            // The caller need not be a member, and an unknown room is answered with no members and
            // epoch 0.
            respond(FakeReply::ok(self->owner->roomData(asText(body.value(u"room_id")))));
            return;
        case Operation::mute:
            respond(self->mute(body, user));
            return;
        case Operation::heartbeat:
            respond(self->heartbeat(body, user));
            return;
        case Operation::leave:
            respond(self->leave(body, user));
            return;
        }
    }

    FakeReply createSession(const QJsonObject& body, const FakeUser& user,
                            const std::optional<Fault>& fault)
    {
        // Every refusal comes before join(), so a refused request neither makes a room nor puts
        // the user in one.
        const QString roomId = asText(body.value(u"room_id"));
        const QString purpose = asText(body.value(u"purpose"));
        if (roomId.isEmpty())
            return refusal(SfuFailure::codeRejected, u"room_id is missing"_s);
        if (purpose != u"publish" && purpose != u"receive")
            return refusal(SfuFailure::codeRejected, u"unknown purpose: "_s + purpose);
        // The reply reports success but has no "session_id", and the user does not join.
        if (fault && fault->kind == Fault::Kind::emptySessionId)
            return FakeReply::ok(QJsonObject{});
        // The limit holds for newcomers only. With a limit of 2 and A and B inside, C is refused,
        // while A can still open its second session.
        if (const auto room = rooms.constFind(roomId); room != rooms.cend() &&
                                                         room->members.size() >= maxMembers &&
                                                         !member(roomId, user.id)) {
            qWarning("FakeSfuState: room %s is full (%d members): %s not let in",
                     qPrintable(roomId.left(64)), maxMembers, qPrintable(user.id));
            return refusal(SfuFailure::codeRejected, u"the room is full"_s);
        }
        const QJsonArray before = membersOf(roomId);
        bool started = false;
        join(roomId, user.id, started);
        Member* joined = member(roomId, user.id);
        // A reference to the member's own field: drop() below clears it and the new id is then
        // written to it. The member list must not change in between.
        QString& slot = purpose == u"publish" ? joined->publishSession : joined->receiveSession;
        // A member holds one session per purpose: a new one replaces the old.
        drop(slot);
        Session session;
        session.id = u"sfu-%1"_s.arg(nextSession++);
        session.roomId = roomId;
        session.userId = user.id;
        session.purpose = purpose;
        sessionsById.insert(session.id, session);
        slot = session.id;
        // A publish session without tracks looks like none in the member list, so for someone
        // already inside the event usually comes with the first publish.
        settle(roomId, before, started);
        return FakeReply::ok(QJsonObject{{u"session_id"_s, session.id}});
    }

    // The arguments are taken by value because the coroutine may go on after the route handler has
    // returned. The shared pointer keeps the state in memory during the wait.
    static QCoro::Task<> publish(std::shared_ptr<Impl> self, QJsonObject body, FakeUser user,
                                 std::optional<Fault> fault, Responder respond)
    {
        const auto own = self->ownSession(body, user, u"publish");
        if (const auto* refused = std::get_if<FakeReply>(&own)) {
            respond(*refused);
            co_return;
        }
        const QString id = std::get<Session*>(own)->id;
        QList<SfuPublishTrack> tracks;
        for (const QJsonValue item : asList(body.value(u"tracks"))) {
            const QJsonObject track = asMap(item);
            tracks.append({asText(track.value(u"track_name")), asText(track.value(u"mid"))});
        }
        SfuPlanePublish answer;
        try {
            answer =
                co_await self->plane->answerPublish(id, asText(body.value(u"sdp_offer")), tracks);
        } catch (const std::exception& e) {
            respond(planeRefusal(e));
            co_return;
        }
        // The state may have been destroyed during the wait, and settle() would then emit through
        // a null owner. No reply is sent in that case.
        if (!self->open())
            co_return;
        // The session may have been replaced or dropped during the wait, so it is looked up again
        // by id.
        const auto it = self->sessionsById.find(id);
        if (it == self->sessionsById.end()) {
            respond(unknownSession(id));
            co_return;
        }
        // Taken after the wait, so that what other calls changed meanwhile is not announced a
        // second time.
        const QJsonArray before = self->membersOf(it->roomId);
        QJsonArray results;
        for (qsizetype i = 0; i < tracks.size(); ++i) {
            const SfuPublishTrack& asked = tracks[i];
            // If the plane answers for fewer tracks than asked, the rest count as accepted under
            // the mids the client gave.
            SfuPlaneTrack result = answer.tracks.value(i, SfuPlaneTrack{asked.mid, {}, {}});
            // An injected error wins over the plane's answer, so the track is reported as failed
            // and not listed in the session.
            if (fault && fault->trackErrors.contains(asked.trackName)) {
                result.errorCode = fault->trackErrors.value(asked.trackName);
                result.errorDescription = u"refused by the SFU"_s;
            }
            results.append(trackReply(asked.trackName, result));
            if (!result.errorCode.isEmpty() || !result.errorDescription.isEmpty())
                continue;
            // A name published again keeps its one entry and gets the new mid. The member list
            // shows names without mids, so "mic" moving from mid 0 to mid 3 alone raises no epoch.
            auto known = std::find_if(it->tracks.begin(), it->tracks.end(), [&](const auto& t) {
                return t.trackName == asked.trackName;
            });
            if (known != it->tracks.end())
                known->mid = result.mid;
            else
                it->tracks.append({asked.trackName, result.mid});
        }
        self->settle(it->roomId, before);
        respond(FakeReply::ok(QJsonObject{{u"sdp"_s, QJsonObject{{u"answer"_s, answer.answer}}},
                                          {u"tracks"_s, results},
                                          {u"requires_renegotiation"_s, false}}));
    }

    static QCoro::Task<> subscribe(std::shared_ptr<Impl> self, QJsonObject body, FakeUser user,
                                   std::optional<Fault> fault, Responder respond)
    {
        const auto own = self->ownSession(body, user, u"receive");
        if (const auto* refused = std::get_if<FakeReply>(&own)) {
            respond(*refused);
            co_return;
        }
        // Both values are copied out because the session pointer must not be used after the wait
        // below.
        const QString id = std::get<Session*>(own)->id;
        const QString roomId = std::get<Session*>(own)->roomId;
        QList<SfuSubscribeTrack> asked;
        for (const QJsonValue item : asList(body.value(u"tracks"))) {
            const QJsonObject track = asMap(item);
            asked.append({asText(track.value(u"session_id")), asText(track.value(u"track_name"))});
        }
        // A nonzero code refuses the whole request at the first such track, before the plane is
        // asked. Here 0 means either not refused or refused alone; the loop further down tells the
        // two apart with contains().
        for (const SfuSubscribeTrack& track : std::as_const(asked)) {
            const int code = self->refusedTracks.value(
                track.publisherSessionId + u'/' + track.trackName, 0);
            if (code != 0) {
                respond(refusal(code, u"cannot offer "_s + track.trackName + u" of session "_s +
                                          track.publisherSessionId));
                co_return;
            }
        }
        // `results` runs parallel to `asked`, so the reply keeps the order of the request. `valid`
        // holds the positions still to be put to the plane.
        QList<SfuPlaneTrack> results(asked.size());
        QList<qsizetype> valid;
        for (qsizetype i = 0; i < asked.size(); ++i) {
            const QString refusedKey = asked[i].publisherSessionId + u'/' + asked[i].trackName;
            const auto publisher = self->sessionsById.constFind(asked[i].publisherSessionId);
            const bool found =
                publisher != self->sessionsById.cend() && publisher->roomId == roomId &&
                std::any_of(publisher->tracks.begin(), publisher->tracks.end(),
                            [&](const auto& t) { return t.trackName == asked[i].trackName; });
            // The first reason that fits is reported: a track missing from the room is "not_found"
            // even when it is also on the refused list.
            if (!found)
                results[i] = {{}, u"not_found"_s, u"no such track in the room"_s};
            else if (self->refusedTracks.contains(refusedKey))
                results[i] = {{}, u"no_media"_s, u"nothing arrives of this track"_s};
            else if (fault && fault->trackErrors.contains(asked[i].trackName))
                results[i] = {
                    {}, fault->trackErrors.value(asked[i].trackName), u"refused by the SFU"_s};
            else
                valid.append(i);
        }
        // Reads `results` when called, so it serves the early reply and the one after the plane's
        // offer. The client is told to renegotiate exactly when an offer goes with the reply.
        const auto reply = [&](const std::optional<QString>& offer) {
            QJsonArray tracks;
            for (qsizetype i = 0; i < asked.size(); ++i)
                tracks.append(trackReply(asked[i].trackName, results[i]));
            QJsonObject data{{u"tracks"_s, tracks},
                             {u"requires_renegotiation"_s, offer.has_value()}};
            if (offer)
                data.insert(u"sdp"_s, QJsonObject{{u"offer"_s, *offer}});
            return FakeReply::ok(data);
        };
        // With nothing left to offer, or with the withoutOffer fault, the plane is not asked and
        // no subscription is recorded.
        if (valid.isEmpty() || (fault && fault->kind == Fault::Kind::withoutOffer)) {
            respond(reply(std::nullopt));
            co_return;
        }
        QList<SfuSubscribeTrack> wanted;
        for (qsizetype i : valid)
            wanted.append(asked[i]);
        SfuPlaneSubscribe offer;
        try {
            offer = co_await self->plane->offerSubscribe(id, wanted);
        } catch (const std::exception& e) {
            respond(planeRefusal(e));
            co_return;
        }
        if (!self->open())
            co_return;
        const auto it = self->sessionsById.find(id);
        if (it == self->sessionsById.end()) {
            respond(unknownSession(id));
            co_return;
        }
        // Here k counts the plane's answers and valid[k] leads back to the request. If the second
        // of three tracks was not found, valid is 0 and 2, so the plane's second answer goes to
        // results[2].
        for (qsizetype k = 0; k < valid.size(); ++k) {
            const SfuPlaneTrack given = offer.tracks.value(k);
            results[valid[k]] = given;
            // A track with an error or without a mid is reported but not recorded as a
            // subscription.
            if (given.mid.isEmpty() || !given.errorCode.isEmpty() ||
                !given.errorDescription.isEmpty())
                continue;
            const SfuSubscribeTrack& track = asked[valid[k]];
            // Subscribing to the same track again replaces the old record, so one mid is kept per
            // publisher session and track name.
            it->subscriptions.removeIf([&](const Subscription& s) {
                return s.publisherSession == track.publisherSessionId &&
                       s.trackName == track.trackName;
            });
            it->subscriptions.append({track.publisherSessionId, track.trackName, given.mid});
        }
        // No settle() is needed, since subscriptions are not part of what the member list shows.
        respond(reply(offer.offer));
    }

    static QCoro::Task<> renegotiate(std::shared_ptr<Impl> self, QJsonObject body, FakeUser user,
                                     Responder respond)
    {
        const auto own = self->ownSession(body, user, {});
        if (const auto* refused = std::get_if<FakeReply>(&own)) {
            respond(*refused);
            co_return;
        }
        const QString id = std::get<Session*>(own)->id;
        try {
            co_await self->plane->applyAnswer(id, asText(body.value(u"sdp_answer")));
        } catch (const std::exception& e) {
            respond(planeRefusal(e));
            co_return;
        }
        // After the wait nothing of the rooms or sessions is touched, so neither the owner nor the
        // session is checked again.
        respond(FakeReply::ok());
    }

    static QCoro::Task<> close(std::shared_ptr<Impl> self, QJsonObject body, FakeUser user,
                               Responder respond)
    {
        const auto own = self->ownSession(body, user, {});
        if (const auto* refused = std::get_if<FakeReply>(&own)) {
            respond(*refused);
            co_return;
        }
        const QString id = std::get<Session*>(own)->id;
        QStringList mids;
        for (const QJsonValue mid : asList(body.value(u"mids")))
            mids.append(asText(mid));
        // A missing or empty offer reaches the plane as nullopt, which sets a close without
        // negotiation apart from one with it.
        std::optional<QString> offer;
        if (const QString text = asText(body.value(u"sdp_offer")); !text.isEmpty())
            offer = text;
        SfuPlaneClose closed;
        try {
            closed = co_await self->plane->closeTracks(id, mids, offer);
        } catch (const std::exception& e) {
            respond(planeRefusal(e));
            co_return;
        }
        if (!self->open())
            co_return;
        const auto it = self->sessionsById.find(id);
        if (it == self->sessionsById.end()) {
            respond(unknownSession(id));
            co_return;
        }
        const QJsonArray before = self->membersOf(it->roomId);
        QJsonArray tracks;
        // The filter also fills the reply while it removes. A mid that matches nothing is left out
        // of the reply and is no error.
        it->tracks.removeIf([&](const SfuPublishTrack& t) {
            if (!mids.contains(t.mid))
                return false;
            tracks.append(QJsonObject{
                {u"track_name"_s, t.trackName}, {u"mid"_s, t.mid}, {u"status"_s, u"closed"_s}});
            return true;
        });
        // Both lists are searched because this operation takes sessions of either purpose.
        it->subscriptions.removeIf([&](const Subscription& s) {
            if (!mids.contains(s.mid))
                return false;
            tracks.append(QJsonObject{
                {u"track_name"_s, s.trackName}, {u"mid"_s, s.mid}, {u"status"_s, u"closed"_s}});
            return true;
        });
        // Closing the last published track makes the member's "session_id" in the list empty as
        // well. Closing subscriptions alone changes nothing there and sends no event.
        self->settle(it->roomId, before);
        QJsonObject data{{u"tracks"_s, tracks}};
        if (closed.answer)
            data.insert(u"sdp"_s, QJsonObject{{u"answer"_s, *closed.answer}});
        respond(FakeReply::ok(data));
    }

    FakeReply mute(const QJsonObject& body, const FakeUser& user)
    {
        const QString roomId = asText(body.value(u"room_id"));
        const QJsonArray before = membersOf(roomId);
        Member* m = member(roomId, user.id);
        // A caller outside the room gets the code for a session that is gone, as heartbeat()
        // answers too.
        if (!m)
            return refusal(SfuFailure::codeSessionGone, u"not in room "_s + roomId);
        m->muted = asBool(body.value(u"muted"));
        // Setting the value the member already has leaves the list equal, so no event follows.
        settle(roomId, before);
        return FakeReply::ok();
    }

    FakeReply heartbeat(const QJsonObject& body, const FakeUser& user)
    {
        const QString roomId = asText(body.value(u"room_id"));
        Member* m = member(roomId, user.id);
        if (!m)
            return refusal(SfuFailure::codeSessionGone, u"not in room "_s + roomId);
        m->heartbeatMs = clock.monotonicMs();
        // Restarts the timer from the heartbeat just stored, which moves the drop a full
        // dropAfterMs ahead.
        armDrop(roomId, user.id);
        // The index operator would make a missing room, but member() has just found this one.
        const Room& room = rooms[roomId];
        return FakeReply::ok(
            QJsonObject{{u"epoch"_s, room.epoch}, {u"member_count"_s, room.members.size()}});
    }

    FakeReply leave(const QJsonObject& body, const FakeUser& user)
    {
        const QString roomId = asText(body.value(u"room_id"));
        const bool closing = asBool(body.value(u"closing"));
        const QJsonArray before = membersOf(roomId);
        // A closing leave that names sessions takes the member out only when
        // one of them is the member's current one (or the member holds
        // none): a client whose sessions another client of the same account
        // replaced leaves without taking that one out. One that names none
        // (a member without a client) takes the member out.
        const QJsonArray named = asList(body.value(u"session_ids"));
        // Settled before any session is dropped, because drop() clears the very fields compared
        // here.
        bool namesCurrent = named.isEmpty();
        if (const Member* m = member(roomId, user.id)) {
            // Say the member now holds sfu-3 and sfu-4. A closing leave that names only sfu-1
            // leaves the member in; one that names sfu-4 takes it out.
            const QStringList current{m->publishSession, m->receiveSession};
            namesCurrent = namesCurrent || (current[0].isEmpty() && current[1].isEmpty());
            for (const QJsonValue value : named) {
                const QString id = asText(value);
                namesCurrent = namesCurrent || (!id.isEmpty() && current.contains(id));
            }
        }
        // Only the caller's own sessions of this room go; others are ignored.
        for (const QJsonValue value : asList(body.value(u"session_ids"))) {
            const auto it = sessionsById.constFind(asText(value));
            if (it != sessionsById.cend() && it->userId == user.id && it->roomId == roomId)
                drop(it->id);
        }
        // "closed" repeats what the request asked for. The other three keep these values unless
        // this leave ends the call.
        QJsonObject reply{{u"closed"_s, closing},
                          {u"announce"_s, false},
                          {u"duration"_s, 0},
                          {u"participants"_s, 0}};
        // The member stays in these cases, but the sessions dropped above may have taken its
        // tracks off the list, so settle() still has to look.
        if (!closing || !namesCurrent || !member(roomId, user.id)) {
            settle(roomId, before);
            return FakeReply::ok(reply);
        }
        removeMember(roomId, user.id);
        // The ids are copied out because removeMember() below changes the list they come from.
        QStringList left;
        // Stays true when nobody is left, so the ordinary last leave and one with only silent
        // members behind take the same path.
        bool onlySilentLeft = true;
        for (const Member& m : std::as_const(rooms[roomId].members)) {
            left.append(m.userId);
            onlySilentLeft = onlySilentLeft && silent(m);
        }
        // Someone who still answers keeps the call going; the others just hear that this member
        // left.
        if (!onlySilentLeft) {
            settle(roomId, before);
            return FakeReply::ok(reply);
        }
        // Those left have stopped answering: they go with the room, and
        // this leave announces the call.
        for (const QString& id : std::as_const(left)) {
            qInfo("FakeSfuState: %s dropped from room %s with the last member who answered",
                  qPrintable(id), qPrintable(roomId.left(64)));
            removeMember(roomId, id);
        }
        // The last one out announces the call.
        const Room ended = closeRoom(rooms.find(roomId));
        // The room is already erased, so no later leave can announce the same call.
        reply.insert(u"announce"_s, true);
        // Whole seconds, rounded down: a call of 90500 ms is reported as 90.
        reply.insert(u"duration"_s, (clock.monotonicMs() - ended.startedMs) / 1000);
        // Counts everyone who was ever in the call, each once: if B left before A ends it, the
        // number is still 2.
        reply.insert(u"participants"_s, ended.participants.size());
        return FakeReply::ok(reply);
    }
};

// ---- construction

FakeSfuState::FakeSfuState(FakeMessagingServer& server, FakeSessionState& session,
                           const Clock& clock, QObject* parent)
    : QObject(parent), d_(std::make_shared<Impl>(this, session, clock))
{
    // Set here and not in the Impl constructor; the destructor needs it to take the routes down.
    d_->server = &server;
    // The destructor lists the same nine paths, so a route added here must be added there too.
    const std::pair<Operation, QStringView> routes[] = {
        {Operation::session, sessionPath},     {Operation::publish, publishPath},
        {Operation::subscribe, subscribePath}, {Operation::renegotiate, renegotiatePath},
        {Operation::close, closePath},         {Operation::room, roomPath},
        {Operation::mute, mutePath},           {Operation::heartbeat, heartbeatPath},
        {Operation::leave, leavePath}};
    for (const auto& route : routes) {
        session.addAuthorizedDeferredRoute(
            route.second.toString(),
            [weak = std::weak_ptr<Impl>(d_), operation = route.first](
                const RecordedRequest& request, const FakeUser& user, Responder respond) {
                // The handler holds a weak pointer, so a route does not keep the state alive. A
                // request that comes after its end gets a 404.
                const std::shared_ptr<Impl> self = weak.lock();
                if (!self || !self->open()) {
                    respond(FakeReply::envelope(404, u"not found"_s, QJsonValue::Null, 0, 404));
                    return;
                }
                Impl::handle(self, operation, request.jsonObject(), user, std::move(respond));
            });
    }
}

FakeSfuState::~FakeSfuState()
{
    // Calls still waiting for the plane find the state closed.
    d_->owner = nullptr;
    // The timers belong to the scheduler given to watchHeartbeats(), which therefore has to
    // outlive this object.
    if (d_->scheduler) {
        for (const Scheduler::TimerId timer : std::as_const(d_->dropTimers))
            d_->scheduler->cancel(timer);
        d_->dropTimers.clear();
    }
    if (d_->server) {
        for (QStringView path : {sessionPath, publishPath, subscribePath, renegotiatePath,
                                 closePath, roomPath, mutePath, heartbeatPath, leavePath})
            d_->server->removeRoute(path.toString());
    }
    // An exchange waiting on the plane holds the state, and with it the
    // plane, until the plane answers: a forwarder would keep its pipeline
    // alive after the SFU is gone, for as long as its answer takes. Ended
    // here, each such call refuses its client and lets go.
    d_->plane->shutdown();
}

// Must not be null, since sessions are dropped and calls answered through it unchecked. Set it
// before the first session opens: the new plane is not told of existing sessions, and the old one
// is destroyed here.
void FakeSfuState::setMediaPlane(std::unique_ptr<SfuMediaPlane> plane)
{
    d_->plane = std::move(plane);
}

SfuMediaPlane& FakeSfuState::mediaPlane()
{
    return *d_->plane;
}

// The faults join the end of the operation's queue and each serves one call. A count of 0 or less
// adds none.
void FakeSfuState::failNext(Operation operation, const Fault& fault, int times)
{
    for (int i = 0; i < times; ++i)
        d_->faults[indexOf(operation)].append(fault);
}

// The session need not exist yet, since only the key is stored. Calling it again for the same
// track replaces the code.
void FakeSfuState::refuseSubscribesTo(const QString& publisherSession, const QString& trackName,
                                      int wholeCode)
{
    d_->refusedTracks.insert(publisherSession + u'/' + trackName, wholeCode);
}

void FakeSfuState::allowSubscribesTo(const QString& publisherSession, const QString& trackName)
{
    d_->refusedTracks.remove(publisherSession + u'/' + trackName);
}

int FakeSfuState::pendingFaults(Operation operation) const
{
    return int(d_->faults[indexOf(operation)].size());
}

int FakeSfuState::callCount(Operation operation) const
{
    return d_->calls[indexOf(operation)];
}

// Looked at only when a newcomer opens a session: lowering it puts nobody out, and seedPublisher()
// passes it by.
void FakeSfuState::setMaxMembers(int members)
{
    d_->maxMembers = members;
}

// Sets the number for the next room that is made: 7 gives "call-7". Rooms already open keep their
// call id.
void FakeSfuState::startCallIdsAt(qint64 first)
{
    d_->nextCall = first;
}

// The member stays in the room without this session, and its next request with the id is answered
// as session gone.
void FakeSfuState::forgetSession(const QString& sessionId)
{
    const auto it = d_->sessionsById.constFind(sessionId);
    if (it == d_->sessionsById.cend())
        return;
    // Copied because drop() erases the entry that the iterator points to.
    const QString roomId = it->roomId;
    const QJsonArray before = d_->membersOf(roomId);
    d_->drop(sessionId);
    d_->settle(roomId, before);
}

// Takes the same path as a silent member's timer, but works without a scheduler too.
void FakeSfuState::dropMember(const QString& roomId, const QString& userId)
{
    d_->dropMember(roomId, userId);
}

// Sends no event for the rooms that vanish. The id counters go on, so new sessions do not reuse
// old ids, and queued faults, refused tracks and call counts stay as well.
void FakeSfuState::forgetEverything()
{
    for (const QString& id : d_->sessionsById.keys())
        d_->plane->dropSession(id);
    d_->sessionsById.clear();
    d_->rooms.clear();
    if (d_->scheduler) {
        for (const Scheduler::TimerId timer : std::as_const(d_->dropTimers))
            d_->scheduler->cancel(timer);
    }
    d_->dropTimers.clear();
}

void FakeSfuState::watchHeartbeats(Scheduler& scheduler)
{
    d_->scheduler = &scheduler;
    // Members already inside are timed from their last heartbeat or their join, so one who is long
    // overdue is due for dropping at once.
    for (const Room& room : std::as_const(d_->rooms)) {
        for (const Member& m : room.members)
            d_->armDrop(room.id, m.userId);
    }
}

QList<FakeSfuState::RoomEvent> FakeSfuState::liveRooms() const
{
    // The rooms come from a hash, so their order in the result is not fixed.
    QList<RoomEvent> live;
    for (const Room& room : std::as_const(d_->rooms))
        live.append(d_->eventOf(room, true, false));
    return live;
}

// Returns a copy, which does not follow later changes of the room.
std::optional<FakeSfuState::Room> FakeSfuState::room(const QString& roomId) const
{
    const auto it = d_->rooms.constFind(roomId);
    if (it == d_->rooms.cend())
        return std::nullopt;
    return *it;
}

std::optional<FakeSfuState::Session> FakeSfuState::session(const QString& sessionId) const
{
    const auto it = d_->sessionsById.constFind(sessionId);
    if (it == d_->sessionsById.cend())
        return std::nullopt;
    return *it;
}

QJsonObject FakeSfuState::roomData(const QString& roomId) const
{
    const auto it = d_->rooms.constFind(roomId);
    return {{u"room_id"_s, roomId},
            {u"members"_s, d_->membersOf(roomId)},
            {u"epoch"_s, it == d_->rooms.cend() ? 0 : it->epoch}};
}

// Makes a publishing member without a request. The plane is not told of the new session, so it
// exists only in the tables here.
QString FakeSfuState::seedPublisher(const QString& roomId, const QString& userId,
                                    const QStringList& tracks, bool muted)
{
    const QJsonArray before = d_->membersOf(roomId);
    bool started = false;
    d_->join(roomId, userId, started);
    d_->drop(d_->member(roomId, userId)->publishSession);
    Session session;
    session.id = u"sfu-%1"_s.arg(d_->nextSession++);
    session.roomId = roomId;
    session.userId = userId;
    session.purpose = u"publish"_s;
    // The mids run on over every seeded publisher: two tracks get seed1 and seed2, and the next
    // publisher starts at seed3.
    for (const QString& name : tracks)
        session.tracks.append({name, u"seed%1"_s.arg(d_->nextSeedMid++)});
    d_->sessionsById.insert(session.id, session);
    Member* joined = d_->member(roomId, userId);
    joined->publishSession = session.id;
    // Set before settle(), so one event covers the member, its tracks and its muted state
    // together.
    joined->muted = muted;
    d_->settle(roomId, before, started);
    return session.id;
}

} // namespace tessaro::test
