#pragma once

#include "../db/dao_test_util.h"
#include "core/config/app_config.h"
#include "core/net/api_client.h"
#include "core/store/cleared_chats_store.h"
#include "core/store/session_store.h"
#include "core/ui/notice_bus.h"
#include "data/api/chat_api.h"
#include "data/api/friend_api.h"
#include "data/db/app_database.h"
#include "fake_messaging_server.h"
#include "fake_scheduler.h"
#include "preference_fixture.h"
#include "task_probe.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace tessaro::test {

// One window's endpoints talking to a fake messaging server, a chat store in
// a temporary folder and the window's cleared-chats record: what every
// repository is made of. The toasts the client raises are recorded.
class RepoHarness {
public:
    PreferenceFixture prefs;
    std::unique_ptr<CredentialStore> store = prefs.openWindow();
    SessionStore session{*store};
    NoticeBus bus;
    QStringList toasts;
    FakeMessagingServer server;
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<ChatApi> chat;
    std::unique_ptr<FriendApi> friends;
    ClearedChatsStore cleared{*store};
    QTemporaryDir dir;
    FakeClock clock{1'700'000'000'000};
    AppDatabase db{dir.path()};

    RepoHarness()
    {
        bus.listen(nullptr, [this](const AppNotice& notice) {
            if (const auto* toast = std::get_if<ToastNotice>(&notice))
                toasts.append(toast->message);
        });
        cleared.reload();
    }

    [[nodiscard]] bool start()
    {
        if (!server.start())
            return false;
        client = std::make_unique<ApiClient>(AppConfig::resolve(server.origin().toUtf8()), *store,
                                             session, bus, prefs.scheduler);
        chat = std::make_unique<ChatApi>(*client);
        friends = std::make_unique<FriendApi>(*client);
        return true;
    }

    // The toasts raised so far, once the bus has delivered them.
    QStringList deliveredToasts()
    {
        QCoreApplication::sendPostedEvents(&bus, QEvent::MetaCall);
        return toasts;
    }

    // Runs a change of the preference store (cleared chats, hidden
    // conversations) to its end: its write waits for the store's flush.
    void settle(QCoro::Task<> change)
    {
        TaskProbe<> probe(std::move(change));
        for (int round = 0; round < 100 && !probe.done(); ++round) {
            prefs.settle();
            QCoreApplication::processEvents();
        }
        if (!probe.succeeded())
            qFatal("a preference change did not finish: %s", qPrintable(probe.errorText()));
    }

    // The JSON bodies the server received on a path, in order.
    [[nodiscard]] QList<QJsonObject> bodiesTo(const QString& path) const
    {
        QList<QJsonObject> bodies;
        for (const RecordedRequest& request : server.requestsTo(path))
            bodies.append(request.json.toObject());
        return bodies;
    }
};

// A refusal the client reports with a toast: code 500 with a message.
inline FakeReply refusal(const QString& msg = QStringLiteral("服务器开小差了"))
{
    return FakeReply::envelope(500, msg);
}

} // namespace tessaro::test
