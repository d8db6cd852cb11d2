#pragma once

#include "core/net/api_client.h"
#include "core/store/credential_store.h"
#include "core/store/session_store.h"
#include "core/ui/notice_bus.h"
#include "domain/group_call/sfu_room.h"
#include "fake_messaging_server.h"
#include "fake_session_state.h"
#include "fake_sfu_local_media.h"
#include "fake_sfu_peer_connection.h"
#include "fake_sfu_state.h"
#include "observed_sfu_api.h"
#include "preference_fixture.h"
#include "task_probe.h"

#include <QList>
#include <QStringList>
#include <memory>

namespace tessaro::test {

// One member's SfuRoom on fake time: the real SfuApi over the fake messaging
// server's SFU (scripted media plane), scripted peer connections and local
// media. Other members are seeded straight into the fake SFU. Time moves
// only through advance(), which lets every request finish between steps.
class SfuRoomRig {
public:
    static constexpr QStringView roomId = u"g1";

    SfuRoomRig();
    ~SfuRoomRig();

    PreferenceFixture prefs;
    std::unique_ptr<CredentialStore> store;
    std::unique_ptr<SessionStore> session;
    NoticeBus bus;
    FakeMessagingServer server;
    std::unique_ptr<FakeSessionState> sessions;
    std::unique_ptr<FakeSfuState> sfu;
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<SfuApi> realApi;
    std::unique_ptr<ObservedSfuApi> api;
    FakeSfuLocalMedia media;
    std::unique_ptr<FakeSfuConnections> connections;
    QString me;
    // What the room published and emitted, in order.
    QList<SfuRoomView> views;
    QList<SfuIncomingMedia> incoming;
    QList<SfuIncomingMedia> dropped;
    // Declared last: it goes first.
    std::unique_ptr<SfuRoom> room;

    // Starts the server, signs "me" in and makes the room (not joined).
    [[nodiscard]] bool start(int deadMidLimit = 16);
    // A member who publishes these tracks without a client; its user id.
    QString addPublisher(const QString& account, const QStringList& tracks);
    [[nodiscard]] QString sessionOf(const QString& userId) const;

    // Lets every request on its way finish (held ones aside: a test that
    // holds a reply releases it once the room stopped waiting for it) and
    // everything due now run.
    void settle();
    // Moves fake time on, timer by timer, settling after each.
    void advance(qint64 ms);
    // Runs the task to its end without moving time; false when it did not end.
    template <typename T = void> bool finish(TaskProbe<T>& probe)
    {
        for (int i = 0; i < 200 && !probe.done(); ++i)
            settle();
        return probe.done();
    }
    // join() to its end; false when it failed or hung.
    [[nodiscard]] bool joined();

    // The trace's texts, failures ending with " ✗".
    [[nodiscard]] QStringList traceTexts() const;
    [[nodiscard]] QStringList traceContaining(const QString& needle) const;
    // The room's subscriptions as the diagnostics list them.
    [[nodiscard]] QStringList subscriptions() const;
    // The fake SFU's subscriptions of the room's receive session, as
    // "<publisher session>/<track> → <mid>".
    [[nodiscard]] QStringList serverSubscriptions() const;
};

} // namespace tessaro::test
