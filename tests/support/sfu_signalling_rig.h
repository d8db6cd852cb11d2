#pragma once

#include "core/config/app_config.h"
#include "core/model/user_info.h"
#include "core/net/api_client.h"
#include "core/store/session_store.h"
#include "core/ui/notice_bus.h"
#include "data/api/sfu_api.h"
#include "fake_messaging_server.h"
#include "fake_scheduler.h"
#include "fake_session_state.h"
#include "fake_sfu_state.h"
#include "preference_fixture.h"

#include <QCoreApplication>
#include <list>
#include <memory>

namespace tessaro::test {

// One signed-in window's SFU client: its own preference store and session,
// an ApiClient on the rig's scheduler (so the 30 s time-out runs in virtual
// time) and the SfuApi over it. Every notice the client raises is counted.
class SfuClient {
public:
    PreferenceFixture prefs;
    std::unique_ptr<CredentialStore> store = prefs.openWindow();
    SessionStore session{*store};
    NoticeBus bus;
    int notices = 0;
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<SfuApi> api;
    QString userId;
    QString token;

    SfuClient(const QString& origin, Scheduler& scheduler, const FakeUser& user,
              const QString& issuedToken)
        : userId(user.id), token(issuedToken)
    {
        bus.listen(nullptr, [this](const AppNotice&) { ++notices; });
        UserInfo me;
        me.id = user.id;
        me.realName = user.realname;
        session.applyLogin(me, token);
        client = std::make_unique<ApiClient>(AppConfig::resolve(origin.toUtf8()), *store, session,
                                             bus, scheduler);
        api = std::make_unique<SfuApi>(*client);
    }

    // The notices raised so far, once the bus has delivered them.
    [[nodiscard]] int deliveredNotices()
    {
        QCoreApplication::sendPostedEvents(&bus, QEvent::MetaCall);
        return notices;
    }
};

// The fake messaging server with its session state and the fake SFU (on the
// scripted media plane unless a test sets another), and as many signed-in
// SFU clients as a test asks for.
class SfuSignallingRig {
public:
    FakeClock clock;
    FakeScheduler scheduler{clock};
    FakeMessagingServer server;
    std::unique_ptr<FakeSessionState> sessions;
    std::unique_ptr<FakeSfuState> sfu;
    // Stable addresses: tests keep references.
    std::list<SfuClient> clients;

    [[nodiscard]] bool start()
    {
        if (!server.start())
            return false;
        sessions = std::make_unique<FakeSessionState>(server);
        sfu = std::make_unique<FakeSfuState>(server, *sessions, clock);
        return true;
    }

    ~SfuSignallingRig()
    {
        clients.clear();
        sfu.reset();
        sessions.reset();
    }

    // A new user, signed in on a window of its own.
    SfuClient& signIn(const QString& account, const QString& name)
    {
        const QString id = sessions->addUser(account, QStringLiteral("pw"), name);
        return clients.emplace_back(server.origin(), scheduler, *sessions->user(id),
                                    sessions->issueToken(id));
    }
};

} // namespace tessaro::test
