#pragma once

#include "core/platform/window_context.h"
#include "core/router/app_router.h"
#include "core/ui/notice_bus.h"
#include "data/repo/conversation_repository.h"
#include "domain/chat/chat_sync_service.h"
#include "domain/chat/live_chat_sync_service.h"
#include "fake_conversation_settings.h"
#include "fake_group_state.h"
#include "features/chat_info/chat_info_page_model.h"
#include "main_window_rig.h"
#include "qml_harness.h"
#include "task_probe.h"
#include "window_taps.h"

#include <QFile>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QQuickWindow>
#include <QTest>

namespace tessaro::test {

// A test's folders for one window run: data, config and cache under a new
// numbered folder of home, so no run sees another's store.
struct FreshFolders {
    QTemporaryDir home;
    int run = 0;

    bool next()
    {
        if (!home.isValid())
            return false;
        const QString base = home.filePath(QString::number(++run));
        qputenv("XDG_DATA_HOME", QFile::encodeName(base + QStringLiteral("/data")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(base + QStringLiteral("/config")));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(base + QStringLiteral("/cache")));
        return true;
    }
};

// The real main window signed in as Ann over the fake server, with the group
// administration and conversation settings of the server, and a group
// "Team" whose owner and size the test chooses.
struct ChatInfoRig : MainWindowRig {
    FakeGroupState groups{server, session, chat, harness.clock()};
    FakeConversationSettings settings{server, session, chat};
    QString ann;
    QString bob;
    QString group;
    // Every toast of the window since the start.
    QStringList toasts;

    // Ann, Bob and `others` more users; the group holds all of them, owned
    // by Ann or by Bob.
    void seed(bool annOwns, int others)
    {
        ann = addAnn();
        bob = session.addUser(QStringLiteral("bob"), QStringLiteral("pw"), QStringLiteral("Bob"));
        chat.addFriends(ann, bob);
        QStringList members{annOwns ? bob : ann};
        for (int i = 1; i <= others; ++i) {
            const QString name = QStringLiteral("user%1").arg(i, 2, 10, QLatin1Char('0'));
            members.append(session.addUser(name, QStringLiteral("pw"), name));
        }
        group = chat.addGroup(QStringLiteral("Team"), annOwns ? ann : bob, members);
        FakeChatState::Post post;
        post.push = false;
        chat.postMessage(bob, group, QStringLiteral("hello team"), post);
    }

    // Signed in, on the home page, and the first catch-up over (its group
    // list is its last request), so no sync rewrites a row the test wrote.
    bool startSignedIn(int width = 500)
    {
        if (!start(true, width) || !settleOn(QStringLiteral("/")))
            return false;
        main->container().read(noticeBusProvider).listen(window(), [this](const AppNotice& notice) {
            if (const auto* toast = std::get_if<ToastNotice>(&notice))
                toasts.append(toast->message);
        });
        auto* sync = dynamic_cast<LiveChatSyncService*>(
            &main->container().read(chatSyncServiceProvider));
        return sync && runUntil([&] {
                   bool listed = false;
                   for (const RecordedRequest& r : server.requests())
                       listed = listed || r.path == u"/enterprise/im/getGroupList";
                   return listed && !sync->isCatchingUp() && stored(group).has_value();
               });
    }

    [[nodiscard]] ConversationRepository& conversations() const
    {
        return main->container().read(conversationRepositoryProvider);
    }

    // The stored conversation's extra map as a synced row would bring it.
    bool storeExtra(const QString& id, const QJsonObject& extra)
    {
        auto found = TaskProbe(conversations().find(id));
        if (!runUntil([&] { return found.done(); }) || !found.succeeded() || !found.value())
            return false;
        Conversation row = *found.value();
        row.extra = extra;
        auto stored = TaskProbe(conversations().upsert(row));
        return runUntil([&] { return stored.done(); }) && stored.succeeded();
    }

    [[nodiscard]] std::optional<Conversation> stored(const QString& id)
    {
        auto found = TaskProbe(conversations().find(id));
        if (!runUntil([&] { return found.done(); }) || !found.succeeded())
            return std::nullopt;
        return found.value();
    }

    // Opens the group's information page and waits for its members.
    ChatInfoPageModel* openInfo(const QString& id, int isGroup)
    {
        router().push(QStringLiteral("/message/detail?id=") + id +
                      QStringLiteral("&is_group=") + QString::number(isGroup));
        ChatInfoPageModel* model = nullptr;
        runUntil([&] {
            QQuickItem* page = inTop(QStringLiteral("chatInfoPage"));
            model = page ? qobject_cast<ChatInfoPageModel*>(
                               page->property("pageModel").value<QObject*>())
                         : nullptr;
            return model && model->found() && !model->loading() &&
                   (isGroup != 1 || model->total() > 0);
        });
        return model;
    }

    QQuickItem* waitFor(const QString& name) { return waitForShown(*this, name); }
    bool shown(const QString& name) { return shownNow(*this, name); }
    bool click(const QString& name) { return clickShown(*this, name); }
    // The body of the last request on that path since before.
    [[nodiscard]] QJsonObject sent(QStringView path, int before) const
    {
        QJsonObject body;
        for (const RecordedRequest& r : server.requests())
            if (r.index >= before && r.path == path)
                body = r.json.toObject();
        return body;
    }
    // Types the text into the focused item, key by key.
    void type(const QString& text)
    {
        for (const QChar c : text)
            QTest::keyClick(window(), c.toLatin1());
        window()->grabWindow();
    }
    // Confirms the dialog on screen.
    bool confirm() { return click(QStringLiteral("dialogAction1")); }
    // Answers the text prompt on screen.
    bool answerPrompt(const QString& text)
    {
        QQuickItem* field = waitFor(QStringLiteral("promptField"));
        if (!field)
            return false;
        field->setProperty("text", text);
        return confirm();
    }
};

} // namespace tessaro::test
