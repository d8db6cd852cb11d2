#pragma once

#include "domain/call/webrtc_call_media_engine.h"
#include "domain/group_call/sfu_room.h"
#include "domain/group_call/webrtc_sfu_local_media.h"
#include "domain/group_call/webrtc_sfu_peer_connection.h"
#include "fake_messaging_server.h"
#include "fake_session_state.h"
#include "fake_sfu_state.h"
#include "sfu_forwarder.h"
#include "sfu_signalling_rig.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSize>
#include <QString>

#include <list>
#include <memory>

namespace tessaro {
class Clock;
class Scheduler;
} // namespace tessaro

namespace tessaro::test {

// Members of group calls with the whole media stack of the client (SfuRoom
// over SfuApi, WebrtcSfuPeerConnection, WebrtcSfuLocalMedia with test
// sources) against the fake SFU of the fake messaging server on the
// forwarding plane, all in one process, ICE on 127.0.0.1 only. Sound goes to
// fakesinks behind each connection's level meters.
//
// Two times are given. The members' time runs their rooms' protocol timers
// (heartbeat, polls, retries) and their requests' time-outs: tests give a
// fake one they move by hand, benchmarks a real one. The media time bounds
// what webrtcbin does on its own threads at its own pace (each connection's
// gathering, connect and media-start waits, the forwarder's waits): it is
// real time everywhere, since those processes stall now and then on a busy
// machine and only a bound that fires gets them out (a rebuild, a retry).
class GroupCallMediaRig {
public:
    // A remote screen as one member sees it, by the pictures that arrived.
    struct Frames {
        qint64 count = 0;
        QSize size;
        QHash<QString, qint64> bySize; // "WxH" -> frames
        [[nodiscard]] qint64 ofSize(QSize s) const;
    };

    class Member {
    public:
        Member(GroupCallMediaRig& rig, SfuClient& client, CallMediaSources sources,
               Scheduler& time);
        ~Member();

        // The sources read at each capture: change them to switch what the
        // next capture sends.
        CallMediaSources sources;
        SfuClient& client;
        // The member's machine's time for its room and requests: the rig's,
        // or its own (a machine that sleeps while the others' time goes on).
        // Its connections' bounds run on the rig's media time.
        Scheduler& time;
        std::unique_ptr<WebrtcSfuLocalMedia> media;
        std::unique_ptr<SfuRoom> room;
        // Every connection the member's rooms made, in order.
        QList<QPointer<WebrtcSfuPeerConnection>> connections;
        QList<SfuIncomingMedia> incoming;
        QList<SfuIncomingMedia> dropped;

        [[nodiscard]] const QString& userId() const { return client.userId; }
        // A new room (the previous one must have been disposed).
        SfuRoom& enter(const QString& roomId);
        // The live connection of the room's receive side, or none.
        [[nodiscard]] WebrtcSfuPeerConnection* receiveSide() const;
        [[nodiscard]] WebrtcSfuPeerConnection* publishSide() const;
        // The mid this member receives another member's track under, as the
        // SFU recorded the subscription; empty when there is none.
        [[nodiscard]] QString midOf(const QString& userId, const QString& track) const;
        // Pictures of another member's screen that reached this member's
        // screen view (every stream it was handed for that screen).
        [[nodiscard]] Frames framesOf(const QString& userId) const;

    private:
        GroupCallMediaRig& rig_;
        QHash<QString, Frames> frames_; // user id -> its screen's pictures
        QList<QMetaObject::Connection> watching_;
    };

    GroupCallMediaRig(Scheduler& memberTime, const Clock& memberClock, Scheduler& mediaTime);
    ~GroupCallMediaRig();

    [[nodiscard]] bool start();
    // A signed-in member sending a tone at this pitch and volume as its
    // microphone and `screen` when it shares.
    Member& addMember(const QString& account, double frequency, double volume,
                      MediaSourceSpec screen = MediaSourceSpec::picture(320, 240),
                      Scheduler* time = nullptr);
    // Another client of that member's account (the same user signed in on
    // a second machine), sending its own tone.
    Member& addClientOf(const Member& member, double frequency, double volume);

    // The member's current session of that purpose in the room; empty when
    // it has none.
    [[nodiscard]] QString sessionOf(const QString& roomId, const QString& userId,
                                    const QString& purpose) const;

    Scheduler& memberTime;
    const Clock& memberClock;
    Scheduler& mediaTime;
    FakeMessagingServer server;
    std::unique_ptr<FakeSessionState> sessions;
    std::unique_ptr<FakeSfuState> sfu;
    SfuForwarder* forwarder = nullptr;
    std::list<SfuClient> clients;
    std::list<Member> members;
};

} // namespace tessaro::test
