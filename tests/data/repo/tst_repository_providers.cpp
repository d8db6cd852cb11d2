/*
 * Runs a WindowContainer over the harness's fake server, clock and stores, and checks that its
 * providers hand out shared repositories and list models. The overrides go in before the first
 * read. A conversation written through the repository is then followed into the visible list and
 * the unread total, and hidden again. Last, a contact row in server form is followed into the
 * friend list.
 */
#include "core/config/app_config.h"
#include "core/platform/time_providers.h"
#include "core/platform/window_container.h"
#include "core/store/hidden_conversations_notifier.h"
#include "data/repo/contact_list_model.h"
#include "data/repo/contact_repository.h"
#include "data/repo/conversation_list_model.h"
#include "data/repo/conversation_repository.h"
#include "data/repo/conversation_totals.h"
#include "data/repo/message_repository.h"
#include "data/repo/pending_apply_count.h"
#include "data/repo/visible_conversations.h"
#include "repo_harness.h"

#include <QTest>

using namespace tessaro;
using tessaro::test::awaitTask;
using tessaro::test::RepoHarness;

// The window's container makes each repository and list once, over the
// window's own database, endpoints and stores.
class TestRepositoryProviders : public QObject {
    Q_OBJECT

private slots:
    void containerWiresTheRepositoriesAndLists()
    {
        RepoHarness h;
        QVERIFY(h.start());
        // Declared after the harness, so it is destroyed first, while the objects handed to it
        // below still exist.
        WindowContainer c;
        c.overrideValue(appConfigProvider, AppConfig::resolve(h.server.origin().toUtf8()));
        c.overrideInstance(credentialStoreProvider, *h.store);
        c.overrideInstance<Scheduler>(schedulerProvider, h.prefs.scheduler);
        c.overrideInstance<Clock>(clockProvider, h.clock);
        const QString folder = h.dir.path();
        c.override(appDatabaseProvider,
                   [folder](WindowContainer&) { return std::make_unique<AppDatabase>(folder); });

        ConversationRepository& conversations = c.read(conversationRepositoryProvider);
        QCOMPARE(&c.read(conversationRepositoryProvider), &conversations);
        VisibleConversations& visible = c.read(visibleConversationsProvider);
        ConversationTotals& totals = c.read(visibleTotalsProvider);
        ContactListModel& friends = c.read(friendListProvider);
        // Addresses are compared, not contents: all three lists are still empty here and would
        // look alike.
        QVERIFY(&friends != &c.read(groupListProvider));
        QVERIFY(&c.read(groupListProvider) != &c.read(systemContactProvider));
        [[maybe_unused]] PendingApplyCount& pending = c.read(pendingApplyCountProvider);
        MessageRepository& messages = c.read(messageRepositoryProvider);

        Conversation chat;
        chat.id = QStringLiteral("u1");
        chat.lastContent = QStringLiteral("hi");
        chat.unread = 2;
        awaitTask(conversations.upsert(chat));
        // The list is polled, and the total is read only once the row has shown up.
        QVERIFY(QTest::qWaitFor([&] { return visible.count() == 1; }, 5000));
        QCOMPARE(totals.unread(), 2);
        QCOMPARE(&c.read(conversationListProvider), &c.read(conversationListProvider));

        // Hiding filters, it does not delete: the row and its 2 unread leave the visible figures,
        // while the full list still counts 1.
        h.settle(c.read(hiddenConversationsProvider).hide(QStringLiteral("u1")));
        QCOMPARE(visible.count(), 0);
        QCOMPARE(totals.unread(), 0);
        QCOMPARE(c.read(conversationListProvider).count(), 1);

        awaitTask(c.read(contactRepositoryProvider)
                      .upsertFromServer(QJsonObject{{"id", "f1"}, {"is_group", 0}}));
        QVERIFY(QTest::qWaitFor([&] { return friends.count() == 1; }, 5000));
        // Storing a conversation with a last content of "hi" makes no message row.
        QVERIFY(awaitTask(messages.cached(QStringLiteral("u1"), 10)).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestRepositoryProviders)
#include "tst_repository_providers.moc"
