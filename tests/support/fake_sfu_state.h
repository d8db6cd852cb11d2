#pragma once

#include "fake_reply.h"
#include "recorded_request.h"
#include "sfu_media_plane.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace tessaro {
class Clock;
class Scheduler;
} // namespace tessaro

namespace tessaro::test {

class FakeMessagingServer;
class FakeSessionState;
struct FakeUser;

// The SFU's signalling in the fake messaging server: the nine posts under
// "/enterprise/sfu/", for signed-in users only, inside the server's envelope.
// It keeps rooms with their members ({user, publish session, receive
// session, published tracks, muted}), an epoch per room that rises whenever
// what "room" answers changes, the subscriptions of every receive session,
// and who took part, so that the last member to leave with closing true is
// told to announce the call with its duration (from the clock) and its
// number of participants. SDP and media are the media plane's (by default a
// ScriptedSfuMediaPlane). Its times are the clock's monotonic readings: a
// server's time passes as the test's does, and a wall clock set on a
// member's machine is not the server's.
//
// Once it watches heartbeats (watchHeartbeats), the member list stays true
// over time, as the service's does: a member silent for dropAfterMs is
// dropped, and a leave that leaves only silent members closes the room.
//
// The SFU's codes: 4001 refused (bad purpose, a publish session used to
// subscribe, a plane that refuses), 4002 unknown session, 4003 a session
// of another user or room. Every operation has fault knobs (failNext).
class FakeSfuState final : public QObject {
    Q_OBJECT

public:
    static constexpr QStringView sessionPath = u"/enterprise/sfu/session";
    static constexpr QStringView publishPath = u"/enterprise/sfu/publish";
    static constexpr QStringView subscribePath = u"/enterprise/sfu/subscribe";
    static constexpr QStringView renegotiatePath = u"/enterprise/sfu/renegotiate";
    static constexpr QStringView closePath = u"/enterprise/sfu/close";
    static constexpr QStringView roomPath = u"/enterprise/sfu/room";
    static constexpr QStringView mutePath = u"/enterprise/sfu/mute";
    static constexpr QStringView heartbeatPath = u"/enterprise/sfu/heartbeat";
    static constexpr QStringView leavePath = u"/enterprise/sfu/leave";

    enum class Operation {
        session,
        publish,
        subscribe,
        renegotiate,
        close,
        room,
        mute,
        heartbeat,
        leave
    };

    // A fault for the next calls of one operation. Unless held, the faulted
    // call changes nothing.
    struct Fault {
        enum class Kind {
            // The envelope carries `code` (4001..4005 or any other) and `message`.
            business,
            // HTTP 500.
            serverError,
            // The call takes effect, but its reply waits for the server's
            // releaseHeld(): the client times out not knowing what happened.
            held,
            // "session": the reply carries no session id (and no session is made).
            emptySessionId,
            // "publish" / "subscribe": the tracks named in trackErrors are
            // refused with that error code.
            trackErrors,
            // "subscribe": the reply carries the track results but no offer
            // (and nothing is subscribed).
            withoutOffer,
        };
        Kind kind = Kind::business;
        int code = 0;
        QString message;
        // Track name -> error code.
        QHash<QString, QString> trackErrors;
        // Only this user's calls get it (as that user's own path to the
        // service fails); empty: the next call of anyone.
        QString userId;

        [[nodiscard]] static Fault business(int code, const QString& message = {});
        [[nodiscard]] static Fault serverError();
        [[nodiscard]] static Fault held();
        [[nodiscard]] static Fault emptySessionId();
        [[nodiscard]] static Fault
        trackError(const QString& trackName, const QString& errorCode = QStringLiteral("rejected"));
        [[nodiscard]] static Fault withoutOffer();
        // This fault for that user's calls only.
        [[nodiscard]] Fault forUser(const QString& id) const;
    };

    struct Subscription {
        QString publisherSession;
        QString trackName;
        QString mid;
        bool operator==(const Subscription&) const = default;
    };

    struct Session {
        QString id;
        QString roomId;
        QString userId;
        QString purpose; // "publish" or "receive"
        // Publish sessions: the published tracks with their mids, in order.
        QList<SfuPublishTrack> tracks;
        // Receive sessions.
        QList<Subscription> subscriptions;
    };

    struct Member {
        QString userId;
        QString publishSession; // empty when none
        QString receiveSession; // empty when none
        bool muted = false;
        // The last heartbeat, or the join when none came yet (the clock's
        // monotonic reading).
        qint64 heartbeatMs = 0;
    };

    struct Room {
        QString id;
        // A new one for every call in the room.
        QString callId;
        qint64 startedMs = 0;
        QString starterUserId;
        qint64 epoch = 0;
        // In joining order.
        QList<Member> members;
        // Everyone who was a member during this call, in joining order.
        QStringList participants;
    };

    // What the rest of the fake server needs to announce a room ("sfuRoom").
    struct RoomEvent {
        QString roomId;
        // False once the last member left.
        bool live = false;
        QStringList members;
        qint64 epoch = 0;
        QString callId;
        // True only for the change that started the call (its first member).
        bool started = false;
        QString starterUserId;
        // The starter's name as the session state knows it.
        QString starter;
    };

    FakeSfuState(FakeMessagingServer& server, FakeSessionState& session, const Clock& clock,
                 QObject* parent = nullptr);
    ~FakeSfuState() override;

    // Replaces the media plane (before the first call that uses it).
    void setMediaPlane(std::unique_ptr<SfuMediaPlane> plane);
    [[nodiscard]] SfuMediaPlane& mediaPlane();

    // ---- faults
    // The next `times` calls of the operation get the fault (after any
    // earlier faults of that operation are used up).
    void failNext(Operation operation, const Fault& fault, int times = 1);
    [[nodiscard]] int pendingFaults(Operation operation) const;
    // From now on every subscribe that asks for this track of that publisher
    // session is refused: with a code, the whole subscribe (as a service
    // that cannot give one track may answer); with 0, that track alone
    // ("no_media"), the others given. allowSubscribesTo ends it.
    void refuseSubscribesTo(const QString& publisherSession, const QString& trackName,
                            int wholeCode = 0);
    void allowSubscribesTo(const QString& publisherSession, const QString& trackName);
    // How many members a room takes: a session for one more user is
    // refused (4001, logged).
    static constexpr int defaultMaxMembers = 16;
    void setMaxMembers(int members);
    // Calls are named "call-N", N counting up from 1 unless set here (a
    // server that starts again must not name a new call as an old one).
    void startCallIdsAt(qint64 first);
    // The SFU forgets the session as if it had crashed: calls naming it get
    // 4002, and the room no longer lists it.
    void forgetSession(const QString& sessionId);
    // The SFU forgets every room and session at once, as a restart does:
    // nothing is announced, every call naming an old session gets 4002, and
    // a room is made again by the first session asked for in it.
    void forgetEverything();

    // ---- members that stop answering
    // A member without a heartbeat for this long is dropped: three of the
    // client's 20 s heartbeats, twice its 30 s post time-out.
    static constexpr qint64 dropAfterMs = 60'000;
    // A member without a heartbeat for this long (one and a half beats, a
    // post time-out) no longer holds the room open: the leave that leaves
    // only such members closes the room and announces the call, so that
    // the one who hangs up last writes the record even if a dead member
    // has not been dropped yet.
    static constexpr qint64 silentAfterMs = 30'000;
    // From now on members are dropped on the scheduler's timers (over the
    // clock given at construction) when their heartbeats stop: their
    // sessions end, the epoch rises and roomChanged goes out; the last
    // one closes the room. Without it members stay until they leave.
    void watchHeartbeats(Scheduler& scheduler);
    // The member goes at once as a silent one does when the watch drops it.
    void dropMember(const QString& roomId, const QString& userId);

    // ---- state
    [[nodiscard]] std::optional<Room> room(const QString& roomId) const;
    [[nodiscard]] std::optional<Session> session(const QString& sessionId) const;
    // The data "room" answers for the room.
    [[nodiscard]] QJsonObject roomData(const QString& roomId) const;
    // A member who publishes without a client (for tests whose plane does
    // not look at media, like the scripted one): the user joins the room
    // with a publish session carrying these tracks under made-up mids.
    // Returns the session id.
    QString seedPublisher(const QString& roomId, const QString& userId, const QStringList& tracks,
                          bool muted = false);
    // The rooms holding a call, as roomChanged would announce them now
    // (never "started"): what a connection that binds is told.
    [[nodiscard]] QList<RoomEvent> liveRooms() const;
    // How many calls of each operation came in, faulted or not.
    [[nodiscard]] int callCount(Operation operation) const;

signals:
    // After every change of a room's members, sessions, tracks or mute
    // state, with the room's new epoch.
    void roomChanged(const tessaro::test::FakeSfuState::RoomEvent& event);

private:
    struct Impl;
    // Shared with the calls still waiting for the media plane, which find it
    // closed when this object is gone.
    std::shared_ptr<Impl> d_;
};

} // namespace tessaro::test

Q_DECLARE_METATYPE(tessaro::test::FakeSfuState::RoomEvent)
