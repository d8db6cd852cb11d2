#include "../session/session_rig.h"
#include "core/util/owner_guard.h"
#include "core/ws/ws_event.h"
#include "data/db/contact_dao.h"
#include "data/repo/contact_repository.h"
#include "domain/chat/live_chat_sync_service.h"
#include "domain/notify/message_notifier.h"
#include "fake_chat_state.h"
#include "fake_session_state.h"
#include "gate.h"

#include <QJsonDocument>
#include <QTest>
#include <algorithm>

using namespace tessaro;
using tessaro::test::FakeChatState;
using tessaro::test::FakeReply;
using tessaro::test::FakeSessionState;
using tessaro::test::Gate;
using tessaro::test::SessionRig;
using tessaro::test::TaskProbe;

namespace {

// Every announcement the sync asked for, as "<conversation>:<content>".
// With a gate set, the next announcement waits at it (and touches nothing of
// this object afterwards, which may be gone by then).
class RecordingNotifier final : public MessageNotifier {
public:
    RecordingNotifier(QStringList& log, Gate*& hold) : log_(log), hold_(hold) {}
    QCoro::Task<> onIncoming(std::optional<Conversation>, Message message, QString,
                             AppSetting) override
    {
        log_ << message.conversationId + QLatin1Char(':') + message.content;
        if (Gate* gate = std::exchange(hold_, nullptr)) {
            Gate::Awaiter wait = gate->wait();
            co_await wait;
        }
    }

private:
    QStringList& log_;
    Gate*& hold_;
};

// One main window signed in as Alice: the real session, chat sync and
// repositories on a temporary database, against the fake server's session and
// chat state. Bob and Carol are Alice's friends; the three share a group.
struct SyncRig {
    // Before the rig: the window's notifier writes here until it goes.
    QStringList announced;
    Gate* holdAnnouncement = nullptr;
    SessionRig rig;
    std::unique_ptr<FakeSessionState> sessions;
    std::unique_ptr<FakeChatState> chats;
    LiveChatSyncService* sync = nullptr;
    QString alice;
    QString bob;
    QString carol;
    QString group;

    ~SyncRig()
    {
        chats.reset();
        sessions.reset();
    }

    [[nodiscard]] bool start()
    {
        if (!rig.start())
            return false;
        sessions = std::make_unique<FakeSessionState>(rig.server);
        chats = std::make_unique<FakeChatState>(rig.server, *sessions, rig.prefs.clock);
        alice = sessions->addUser("alice", "alice-pw", "Alice");
        bob = sessions->addUser("bob", "bob-pw", "Bob");
        carol = sessions->addUser("carol", "carol-pw", "Carol");
        chats->addFriends(alice, bob);
        chats->addFriends(alice, carol);
        group = chats->addGroup("Trio", alice, {bob, carol});

        WindowContainer& c = *rig.container;
        c.override<MessageNotifier>(messageNotifierProvider, [this](WindowContainer&) {
            return std::make_unique<RecordingNotifier>(announced, holdAnnouncement);
        });
        sync = dynamic_cast<LiveChatSyncService*>(&c.read(chatSyncServiceProvider));
        if (sync == nullptr || group.isEmpty())
            return false;
        sync->start();

        const QString token = sessions->issueToken(alice);
        return rig.signInDirectly(alice, "Alice", token) && rig.run(rig.service->bootstrap()) &&
               boundConnections(1);
    }

    // The fake server pushes to Alice over `count` connections so far, the
    // newest one open and bound to her.
    [[nodiscard]] bool boundConnections(int count)
    {
        return rig.waitUntil([&] {
            const QList<int> open = sessions->connectionsOf(alice);
            return rig.hub().connectionCount() == count && open.size() == 1 &&
                   open.first() == count - 1;
        });
    }

    // The catch-up of the first connect has run its course: the group half of
    // the contacts (its last step before the message pass) is stored, and the
    // message pass, entered before that write is seen, is over.
    [[nodiscard]] bool idle()
    {
        ContactRepository& contacts = rig.container->read(contactRepositoryProvider);
        const ContactDao::Watch groups = contacts.watchGroups();
        return rig.waitUntil([&] {
            return groups.latest() != nullptr && !groups.latest()->isEmpty() &&
                   !sync->isCatchingUp();
        });
    }

    ConversationRepository& conversations()
    {
        return rig.container->read(conversationRepositoryProvider);
    }

    [[nodiscard]] std::optional<Conversation> conversation(const QString& id)
    {
        TaskProbe<std::optional<Conversation>> probe(conversations().find(id));
        if (!rig.finish(probe) || !probe.succeeded())
            return std::nullopt;
        return probe.value();
    }

    [[nodiscard]] QList<Message> stored(const QString& conversationId)
    {
        TaskProbe<QList<Message>> probe(MessageDao::messagesFor(
            rig.container->read(appDatabaseProvider), conversationId, 1000));
        if (!rig.finish(probe) || !probe.succeeded())
            return {};
        return probe.value();
    }

    [[nodiscard]] static QList<qint64> serverIds(const QList<Message>& messages)
    {
        QList<qint64> ids;
        for (const Message& m : messages)
            ids << m.serverId.value_or(0);
        return ids;
    }

    // The server's ids of the conversation Alice sees under that id, oldest first.
    [[nodiscard]] QList<qint64> serverSide(const QString& conversationId) const
    {
        QList<qint64> ids;
        for (const FakeChatState::Message& m : chats->messages()) {
            const bool mine = m.isGroup
                                  ? m.toContactId == conversationId
                                  : (m.fromUserId == conversationId && m.toContactId == alice) ||
                                        (m.fromUserId == alice && m.toContactId == conversationId);
            if (mine)
                ids << m.id;
        }
        return ids;
    }

    // Waits until `count` messages were announced: the last step of handling
    // a new message, so its frame is done with.
    [[nodiscard]] bool announcedCount(int count)
    {
        return rig.waitUntil([&] { return announced.size() >= count; }) &&
               announced.size() == count;
    }

    // Waits until the conversation holds `count` messages.
    [[nodiscard]] bool storedCount(const QString& conversationId, int count)
    {
        const bool reached = rig.waitUntil([&] { return stored(conversationId).size() >= count; });
        const qsizetype size = stored(conversationId).size();
        if (!reached || size != count)
            qWarning() << conversationId << "holds" << size << "messages, not" << count;
        return reached && size == count;
    }

    // The ids of the stored contacts of one kind, sorted; read afresh.
    [[nodiscard]] QStringList contactIds(bool groups)
    {
        ContactRepository& contacts = rig.container->read(contactRepositoryProvider);
        const ContactDao::Watch watch = groups ? contacts.watchGroups() : contacts.watchFriends();
        if (!rig.waitUntil([&] { return watch.latest() != nullptr; }))
            return {QStringLiteral("unreadable")};
        QStringList ids;
        for (const Contact& contact : *watch.latest())
            ids << contact.id;
        ids.sort();
        return ids;
    }
};

} // namespace

class TestChatSyncEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void pushedMessageIsStoredCountedAndAnnouncedOnce()
    {
        SyncRig s;
        QVERIFY(s.start());
        QVERIFY(s.idle());

        const auto hello = s.chats->postMessage(s.bob, s.alice, "hello");
        QVERIFY(hello);
        QVERIFY(s.announcedCount(1));
        QVERIFY(s.storedCount(s.bob, 1));
        QCOMPARE(s.stored(s.bob).first().serverId.value_or(0), hello->id);
        QCOMPARE(s.stored(s.bob).first().content, QStringLiteral("hello"));
        std::optional<Conversation> row = s.conversation(s.bob);
        QVERIFY(row);
        QCOMPARE(row->unread, qint64(1));
        QCOMPARE(row->lastContent, QStringLiteral("hello"));
        QCOMPARE(s.announced, QStringList{s.bob + ":hello"});

        // The same frame late, then twice back to back; a later message from
        // Carol marks the point by which all three were handled, since frames
        // are applied in arrival order.
        const int connection = s.sessions->connectionsOf(s.alice).first();
        QVERIFY(s.chats->deliver(hello->id, connection));
        QVERIFY(s.chats->deliver(hello->id, connection));
        QVERIFY(s.chats->deliver(hello->id, connection));
        QVERIFY(s.chats->postMessage(s.carol, s.alice, "marker"));
        QVERIFY(s.announcedCount(2));

        QCOMPARE(s.stored(s.bob).size(), 1);
        row = s.conversation(s.bob);
        QVERIFY(row);
        QCOMPARE(row->unread, qint64(1));
        QCOMPARE(s.announced, (QStringList{s.bob + ":hello", s.carol + ":marker"}));
    }

    void reconnectCatchesUpEveryMissedMessageOnceInOrder()
    {
        SyncRig s;
        QVERIFY(s.start());
        QVERIFY(s.idle());

        // One message of each conversation arrives live, so each has history
        // that the missed messages must join up with.
        QVERIFY(s.chats->postMessage(s.bob, s.alice, "bob 0"));
        QVERIFY(s.chats->postMessage(s.carol, s.alice, "carol 0"));
        QVERIFY(s.chats->postMessage(s.bob, s.group, "group 0"));
        QVERIFY(s.storedCount(s.bob, 1));
        QVERIFY(s.storedCount(s.carol, 1));
        QVERIFY(s.storedCount(s.group, 1));
        QVERIFY(s.announcedCount(3));
        QVERIFY(s.rig.run(s.conversations().saveDraft(s.bob, "half a thought")));

        QVERIFY(s.rig.hub().drop(0));
        FakeChatState::Post offline;
        offline.push = false;
        for (int i = 1; i <= 50; ++i) {
            s.rig.prefs.scheduler.advance(1);
            QVERIFY(s.chats->postMessage(s.bob, s.alice, QStringLiteral("bob %1").arg(i), offline));
            if (i % 10 == 0) {
                QVERIFY(s.chats->postMessage(s.carol, s.alice, QStringLiteral("carol %1").arg(i),
                                             offline));
                QVERIFY(s.chats->postMessage(s.carol, s.group, QStringLiteral("group %1").arg(i),
                                             offline));
            }
        }
        // Carol's chat was read on Alice's phone meanwhile.
        s.chats->markRead(s.alice, s.carol);

        QVERIFY(s.boundConnections(2));
        QVERIFY(s.storedCount(s.bob, 51));
        QVERIFY(s.storedCount(s.carol, 6));
        QVERIFY(s.storedCount(s.group, 6));
        QVERIFY(s.idle());

        for (const QString& id : {s.bob, s.carol, s.group}) {
            const QList<Message> messages = s.stored(id);
            QCOMPARE(SyncRig::serverIds(messages), s.serverSide(id));
        }
        const QList<Message> bobs = s.stored(s.bob);
        for (int i = 0; i < bobs.size(); ++i)
            QCOMPARE(bobs.at(i).content, QStringLiteral("bob %1").arg(i));

        const std::optional<Conversation> bob = s.conversation(s.bob);
        QVERIFY(bob);
        QCOMPARE(bob->draft, QStringLiteral("half a thought"));
        QCOMPARE(bob->unread, qint64(51));
        QCOMPARE(bob->lastContent, QStringLiteral("bob 50"));
        const std::optional<Conversation> carol = s.conversation(s.carol);
        QVERIFY(carol);
        QCOMPARE(carol->unread, qint64(0));
        // Only the live messages were announced; a catch-up stores silently.
        QCOMPARE(s.announced.size(), 3);
    }

    void contactHalvesFailIndependently_data()
    {
        QTest::addColumn<bool>("friendsFail");
        QTest::addColumn<bool>("groupsFail");
        QTest::addRow("both answer") << false << false;
        QTest::addRow("friend list fails") << true << false;
        QTest::addRow("group list fails") << false << true;
        QTest::addRow("both fail") << true << true;
    }

    void contactHalvesFailIndependently()
    {
        QFETCH(bool, friendsFail);
        QFETCH(bool, groupsFail);
        SyncRig s;
        QVERIFY(s.start());
        QVERIFY(s.idle());
        const QStringList friendsBefore = QStringList{s.bob, s.carol};
        QTRY_COMPARE_WITH_TIMEOUT(s.contactIds(false), friendsBefore, 5000);
        QCOMPARE(s.contactIds(true), QStringList{s.group});

        // The server's lists change: a new friend, and a new group.
        const QString dave = s.sessions->addUser("dave", "dave-pw", "Dave");
        QVERIFY(s.chats->addFriends(s.alice, dave));
        const QString second = s.chats->addGroup("Pair", s.bob, {s.alice});
        QVERIFY(!second.isEmpty());
        const FakeReply failure = FakeReply::raw(500, "busy");
        if (friendsFail)
            s.rig.server.setReply(FakeChatState::friendListPath.toString(), failure);
        if (groupsFail)
            s.rig.server.setReply(FakeChatState::groupListPath.toString(), failure);

        QVERIFY(s.rig.run(s.sync->catchUp()));

        QStringList friendsAfter = friendsFail ? friendsBefore : QStringList{s.bob, s.carol, dave};
        friendsAfter.sort();
        QStringList groupsAfter = groupsFail ? QStringList{s.group} : QStringList{s.group, second};
        groupsAfter.sort();
        QCOMPARE(s.contactIds(false), friendsAfter);
        QCOMPARE(s.contactIds(true), groupsAfter);
    }

    void signOutStepClearsContactsAndKeepsTheChats()
    {
        SyncRig s;
        QVERIFY(s.start());
        QVERIFY(s.idle());
        QVERIFY(s.chats->postMessage(s.bob, s.alice, "still here"));
        QVERIFY(s.announcedCount(1));
        QVERIFY(s.storedCount(s.bob, 1));
        QVERIFY(!s.contactIds(false).isEmpty());

        QVERIFY(s.rig.run(s.sync->onLoggedOut()));

        QCOMPARE(s.contactIds(false), QStringList());
        QCOMPARE(s.contactIds(true), QStringList());
        QVERIFY(s.conversation(s.bob));
        QCOMPARE(s.stored(s.bob).size(), 1);
    }

    void closingTheWindowEndsFramesInFlightQuietly()
    {
        SyncRig s;
        QVERIFY(s.start());
        QVERIFY(s.idle());
        // A pushed message waits in its announcement, and a second one waits
        // for its turn behind it, when the window goes away.
        Gate gate;
        s.holdAnnouncement = &gate;
        QVERIFY(s.chats->postMessage(s.bob, s.alice, "first"));
        QVERIFY(s.rig.waitUntil([&] { return gate.waiter != nullptr; }));
        FakeChatState::Post offline;
        offline.push = false;
        const auto second = s.chats->postMessage(s.carol, s.alice, "second", offline);
        QVERIFY(second);
        const QJsonObject frame{{"type", "simple"},
                                {"data", s.chats->messageMap(*second, s.alice)}};
        const std::optional<WsEvent> event = WsEvent::tryParse(
            QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
        QVERIFY(event);
        TaskProbe<bool> queued(s.sync->handleIncoming(*event));
        QVERIFY(!queued.done());

        s.rig.container.reset();
        gate.release();

        QVERIFY(QTest::qWaitFor([&] { return queued.done(); }, 5000));
        QVERIFY(queued.failedWith<OwnerGone>());
        QCOMPARE(s.announced, QStringList{s.bob + ":first"});
    }
};

QTEST_GUILESS_MAIN(TestChatSyncEndToEnd)
#include "tst_chat_sync_end_to_end.moc"
