/*
 * Gives group tests a signed-in client whose server side and local side can be looked at
 * separately. start builds the fake server state first, then the APIs and repositories on top of
 * it, and ends by signing in; nothing else here is usable before it has returned true. Tests then
 * act through the repositories and compare what the fakes hold with the rows in the local
 * database. storeGroup fills only the local side, for cases that begin with data already on the
 * device.
 */
#pragma once

#include "core/net/api_exception.h"
#include "data/api/group_api.h"
#include "data/api/scan_api.h"
#include "data/db/contact_dao.h"
#include "data/db/conversation_dao.h"
#include "data/db/message_dao.h"
#include "core/model/user_info.h"
#include "data/repo/contact_repository.h"
#include "data/repo/conversation_repository.h"
#include "data/repo/group_admin_repository.h"
#include "fake_chat_state.h"
#include "fake_group_state.h"
#include "fake_session_state.h"
#include "repo_harness.h"

#include <functional>
#include <memory>

namespace tessaro::test {

// The group repositories over a fake server with real group state, signed
// in as one of four users: Alice owns "Trio" (Bob is its manager, Carol an
// ordinary member); Dave is in no group. The bind function records the
// groups it binds and fails when told to.
class GroupRig {
public:
    // Declared first and so destroyed last, because the fakes, APIs and repositories below are
    // built on its server, client and database.
    RepoHarness h;
    std::unique_ptr<FakeSessionState> sessions;
    std::unique_ptr<FakeChatState> chats;
    std::unique_ptr<FakeGroupState> groups;
    std::unique_ptr<GroupApi> api;
    std::unique_ptr<ScanApi> scan;
    std::unique_ptr<ConversationRepository> conversations;
    std::unique_ptr<ContactRepository> contacts;
    std::unique_ptr<GroupAdminRepository> admin;
    // Group ids in the order of the bind calls, repeats included. Failed calls are listed too,
    // since the id is added before bindFails is checked.
    QStringList bound;
    bool bindFails = false;
    // The ids given out by the fakes, empty until start has run.
    QString alice, bob, carol, dave, trio;

    // who is an account name such as "bob", not an id, and must be one of the four accounts added
    // below.
    [[nodiscard]] bool start(const QString& who = QStringLiteral("alice"))
    {
        if (!h.start())
            return false;
        sessions = std::make_unique<FakeSessionState>(h.server);
        chats = std::make_unique<FakeChatState>(h.server, *sessions, h.clock);
        groups = std::make_unique<FakeGroupState>(h.server, *sessions, *chats, h.clock);
        alice = sessions->addUser("alice", "pw", "Alice");
        bob = sessions->addUser("bob", "pw", "Bob");
        carol = sessions->addUser("carol", "pw", "Carol");
        dave = sessions->addUser("dave", "pw", "Dave");
        trio = chats->addGroup("Trio", alice, {bob, carol});
        groups->setManager(trio, bob, true);

        api = std::make_unique<GroupApi>(*h.client);
        scan = std::make_unique<ScanApi>(*h.client);
        conversations = std::make_unique<ConversationRepository>(h.db, *h.chat, h.cleared, h.clock);
        contacts = std::make_unique<ContactRepository>(h.db, *h.chat, *h.friends, h.clock);
        // The bind function captures this, so the rig has to stay in place while admin may call
        // it. It reads bindFails at each call, which lets a test switch failure on or off after
        // start.
        admin = std::make_unique<GroupAdminRepository>(
            *api, h.db, h.clock, *conversations, *contacts,
            [this](QString groupId) -> QCoro::Task<> {
                bound.append(groupId);
                if (bindFails)
                    throw BusinessException(500, QStringLiteral("client_id 已失效"));
                co_return;
            });
        return signIn(*sessions->userByAccount(who));
    }

    // Can be called again after start to go on as another user. The session changes only once a
    // token has been issued; on false it is left as it was.
    bool signIn(const FakeUser& user)
    {
        const QString token = sessions->issueToken(user.id);
        if (token.isEmpty())
            return false;
        UserInfo me;
        me.id = user.id;
        me.realName = user.realname;
        h.session.applyLogin(me, token);
        return true;
    }

    // The stored contact row (column names as keys).
    [[nodiscard]] std::optional<QJsonObject> storedContact(const QString& id)
    {
        for (const QJsonObject& row : storedRows(h.db, AppDatabase::dbContacts().name()))
            if (row.value("id").toString() == id)
                return row;
        return std::nullopt;
    }

    [[nodiscard]] std::optional<Conversation> storedConversation(const QString& id)
    {
        return awaitTask(conversations->find(id));
    }

    [[nodiscard]] int storedMessages(const QString& id)
    {
        return int(awaitTask(MessageDao::messagesFor(h.db, id, 1000)).size());
    }

    // Stores the group as a previous synchronisation left it: contact,
    // conversation and a few messages.
    void storeGroup(const QString& id, const QString& name, int messages = 2)
    {
        awaitTask(contacts->upsertFromServer(
            QJsonObject{{"id", id}, {"displayName", name}, {"is_group", 1}}));
        awaitTask(conversations->upsert(Conversation::fromServerJson(
            QJsonObject{{"id", id}, {"displayName", name}, {"is_group", 1}})));
        QList<Message> list;
        for (int i = 0; i < messages; ++i) {
            Message m;
            m.msgId = id + QStringLiteral("-m") + QString::number(i);
            m.serverId = 100 + i;
            m.conversationId = id;
            m.toContactId = id;
            m.isGroup = 1;
            m.content = QStringLiteral("hello");
            m.sendTime = h.clock.nowMs() + i;
            list.append(m);
        }
        awaitTask(MessageDao::upsertMessages(h.db, list));
    }
};

} // namespace tessaro::test
