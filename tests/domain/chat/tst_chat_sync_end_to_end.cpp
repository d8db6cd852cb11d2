#include "core/util/owner_guard.h"
#include "core/ws/ws_event.h"
#include "data/db/contact_dao.h"
#include "data/repo/contact_repository.h"
#include "data/repo/message_repository.h"
#include "domain/chat/live_chat_sync_service.h"
#include "gate.h"
#include "signed_in_chat_rig.h"

#include <QJsonDocument>
#include <QTest>
#include <algorithm>

using namespace tessaro;
using tessaro::test::FakeChatState;
using tessaro::test::FakeConversationSettings;
using tessaro::test::FakeReply;
using tessaro::test::Gate;
using tessaro::test::TaskProbe;

namespace {

// A change the user makes on a conversation.
enum class Change {
    pin,
    unpin,
    mute,
    unmute,
    remove,
    clearMention,
    markRead,
    markUnread,
    draft,
    hide,
};

// The signed-in window with the reads this test compares against the server.
struct SyncRig : tessaro::test::SignedInChatRig {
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

// Where the frame of a message sent during a catch-up reaches the client,
// against the pages that store the same message.
enum class FrameAt {
    duringTheListFetch,
    beforeThePage,
    afterThePage,
    never,
    afterTheChatsOwnRefresh,
};

} // namespace

Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(FrameAt)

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

    // A frame that comes after the catch-up wrote the server's list, before
    // its pass reaches the chat, is newer than everything the socket missed:
    // the pass still pages back to the messages stored before, and none of
    // the missed ones is left out.
    void aFrameBeforeThePassHidesNothingMissed()
    {
        SyncRig s;
        QVERIFY(s.start());
        QVERIFY(s.idle());
        QVERIFY(s.chats->postMessage(s.bob, s.alice, "bob 0"));
        QVERIFY(s.storedCount(s.bob, 1));
        FakeChatState::Post offline;
        offline.push = false;
        for (int i = 1; i <= 30; ++i) {
            s.rig.prefs.scheduler.advance(1);
            QVERIFY(s.chats->postMessage(s.bob, s.alice, QStringLiteral("bob %1").arg(i), offline));
        }

        // The group list is the last request before the pass.
        s.chats->holdNextReply(FakeChatState::groupListPath);
        TaskProbe<void> catchUp(s.sync->catchUp());
        QVERIFY(s.rig.waitUntil([&] { return s.rig.server.heldCount() == 1; }));
        s.rig.prefs.scheduler.advance(1);
        const auto late = s.chats->postMessage(s.bob, s.alice, "late", offline);
        QVERIFY(late);
        const QJsonObject frame{{"type", "simple"}, {"data", s.chats->messageMap(*late, s.alice)}};
        const std::optional<WsEvent> event = WsEvent::tryParse(
            QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
        QVERIFY(event);
        TaskProbe<bool> incoming(s.sync->handleIncoming(*event));
        QVERIFY(s.rig.finish(incoming));
        QVERIFY(incoming.value());
        QCOMPARE(s.rig.server.releaseHeld(), 1);
        QVERIFY(s.rig.finish(catchUp));
        QVERIFY(catchUp.succeeded());

        QCOMPARE(SyncRig::serverIds(s.stored(s.bob)), s.serverSide(s.bob));
    }

    // A message that the server's list already counted but whose frame reaches
    // the store only after the catch-up wrote that list (the frame came late,
    // between the list and the history page that holds the message) counts
    // nothing again; a message newer than the list still counts.
    void lateFrameOfAListedMessageCountsOnce_data()
    {
        QTest::addColumn<bool>("inGroup");
        QTest::addColumn<bool>("mentioned");
        QTest::addColumn<bool>("readElsewhere");
        QTest::addColumn<qint64>("unread");
        QTest::addColumn<qint64>("mentions");
        QTest::addRow("friend") << false << false << false << qint64(2) << qint64(0);
        QTest::addRow("friend, read on the phone")
            << false << false << true << qint64(1) << qint64(0);
        QTest::addRow("group mention") << true << true << false << qint64(2) << qint64(2);
        QTest::addRow("group mention, read on the phone")
            << true << true << true << qint64(1) << qint64(1);
    }

    void lateFrameOfAListedMessageCountsOnce()
    {
        QFETCH(bool, inGroup);
        QFETCH(bool, mentioned);
        QFETCH(bool, readElsewhere);
        QFETCH(qint64, unread);
        QFETCH(qint64, mentions);
        SyncRig s;
        QVERIFY(s.start());
        QVERIFY(s.idle());
        // Bob writes; Alice sees the conversation under `id`.
        const QString id = inGroup ? s.group : s.bob;
        const QString to = inGroup ? s.group : s.alice;

        // Earlier history everywhere, read on Alice's phone meanwhile.
        QVERIFY(s.chats->postMessage(s.bob, s.alice, "bob 0"));
        QVERIFY(s.chats->postMessage(s.carol, s.alice, "carol 0"));
        QVERIFY(s.chats->postMessage(s.bob, s.group, "group 0"));
        QVERIFY(s.announcedCount(3));
        for (const QString& each : {s.bob, s.carol, s.group})
            s.chats->markRead(s.alice, each);

        QVERIFY(s.rig.hub().drop(0));
        s.rig.prefs.scheduler.advance(1);
        FakeChatState::Post offline;
        offline.push = false;
        if (mentioned)
            offline.at = QStringList{s.alice};
        const auto late = s.chats->postMessage(s.bob, to, "late", offline);
        QVERIFY(late);
        if (readElsewhere)
            s.chats->markRead(s.alice, id);

        // The catch-up writes the list, then pages the history that holds the
        // late message; that page waits.
        s.chats->holdNextReply(FakeChatState::messageListPath);
        QVERIFY(s.boundConnections(2));
        QVERIFY(s.rig.waitUntil([&] { return s.rig.server.heldCount() == 1; }));
        const int connection = s.sessions->connectionsOf(s.alice).first();
        QVERIFY(s.chats->deliver(late->id, connection));
        QVERIFY(s.storedCount(id, 2));
        s.rig.prefs.scheduler.advance(1);
        FakeChatState::Post live;
        live.at = offline.at;
        QVERIFY(s.chats->postMessage(s.bob, to, "fresh", live));
        QVERIFY(s.announcedCount(4));
        QCOMPARE(s.rig.server.releaseHeld(), 1);
        QVERIFY(s.idle());

        const std::optional<Conversation> row = s.conversation(id);
        QVERIFY(row);
        QCOMPARE(row->unread, unread);
        QCOMPARE(row->isAt, mentions);
        QCOMPARE(row->unread, qint64(s.chats->unread(s.alice, id)));
        QCOMPARE(row->isAt, qint64(s.chats->unreadMentions(s.alice, id)));
        QCOMPARE(row->lastContent, QStringLiteral("fresh"));
        QCOMPARE(SyncRig::serverIds(s.stored(id)), s.serverSide(id));
        // The late message came with the catch-up, which stores silently.
        QCOMPARE(s.announced.last(), id + QStringLiteral(":fresh"));
        for (const QString& other : {s.bob, s.carol, s.group}) {
            if (other == id)
                continue;
            const std::optional<Conversation> quiet = s.conversation(other);
            QVERIFY(quiet);
            QCOMPARE(quiet->unread, qint64(0));
        }
    }

    // The catch-up pages nothing for a conversation read elsewhere with no
    // history stored yet; the frame of its message, arriving after the whole
    // catch-up, still finds it counted by the list.
    void lateFrameAfterTheCatchUpCountsNothing()
    {
        SyncRig s;
        QVERIFY(s.start());
        QVERIFY(s.idle());
        QVERIFY(s.rig.hub().drop(0));
        FakeChatState::Post offline;
        offline.push = false;
        const auto late = s.chats->postMessage(s.carol, s.alice, "late", offline);
        QVERIFY(late);
        s.chats->markRead(s.alice, s.carol);
        QVERIFY(s.boundConnections(2));
        QVERIFY(s.idle());
        QVERIFY(s.rig.waitUntil([&] { return s.conversation(s.carol).has_value(); }));
        QVERIFY(s.stored(s.carol).isEmpty());

        QVERIFY(s.chats->deliver(late->id, s.sessions->connectionsOf(s.alice).first()));
        QVERIFY(s.storedCount(s.carol, 1));
        // A later message marks the point by which the late one was handled.
        QVERIFY(s.chats->postMessage(s.bob, s.alice, "marker"));
        QVERIFY(s.announcedCount(1));
        QCOMPARE(s.announced, QStringList{s.bob + ":marker"});
        const std::optional<Conversation> row = s.conversation(s.carol);
        QVERIFY(row);
        QCOMPARE(row->unread, qint64(0));
        QCOMPARE(row->lastContent, QStringLiteral("late"));
    }

    // A message counts once however it reaches the store: its frame before
    // or after the page of the catch-up (or of the chat's own refresh) that
    // also holds it, or no frame at all. The message is sent after the
    // catch-up's list was taken, so the list does not count it.
    void aMessageCountsOnceHoweverItReachesTheStore_data()
    {
        QTest::addColumn<FrameAt>("frameAt");
        QTest::addRow("frame during the list fetch") << FrameAt::duringTheListFetch;
        QTest::addRow("frame before the catch-up page") << FrameAt::beforeThePage;
        QTest::addRow("frame after the catch-up page") << FrameAt::afterThePage;
        QTest::addRow("no frame, the catch-up page only") << FrameAt::never;
        QTest::addRow("frame after the chat's own refresh") << FrameAt::afterTheChatsOwnRefresh;
    }
    void aMessageCountsOnceHoweverItReachesTheStore()
    {
        QFETCH(FrameAt, frameAt);
        SyncRig s;
        QVERIFY(s.start());
        QVERIFY(s.idle());
        QVERIFY(s.chats->postMessage(s.bob, s.alice, "bob 0"));
        QVERIFY(s.announcedCount(1));
        s.chats->markRead(s.alice, s.bob);
        FakeChatState::Post offline;
        offline.push = false;
        std::optional<FakeChatState::Message> fresh;
        const auto sendFresh = [&] {
            s.rig.prefs.scheduler.advance(1);
            fresh = s.chats->postMessage(s.bob, s.alice, "fresh", offline);
        };
        const auto deliverFresh = [&] {
            return s.chats->deliver(fresh->id, s.sessions->connectionsOf(s.alice).first());
        };

        if (frameAt == FrameAt::afterTheChatsOwnRefresh) {
            // A catch-up lists Bob's chat; then the chat opens and refreshes.
            QVERIFY(s.rig.run(s.sync->catchUp()));
            sendFresh();
            QVERIFY(fresh);
            MessageRepository& messages = s.rig.container->read(messageRepositoryProvider);
            QVERIFY(s.rig.run(messages.refreshNewest(s.bob, 0)));
            QVERIFY(s.storedCount(s.bob, 2));
            QVERIFY(deliverFresh());
        } else {
            // Missed while away, so the catch-up pages Bob's chat.
            QVERIFY(s.rig.hub().drop(0));
            s.rig.prefs.scheduler.advance(1);
            QVERIFY(s.chats->postMessage(s.bob, s.alice, "late", offline));
            s.chats->holdNextReply(FakeChatState::contactsPath);
            QVERIFY(s.boundConnections(2));
            QVERIFY(s.rig.waitUntil([&] { return s.rig.server.heldCount() == 1; }));
            sendFresh();
            QVERIFY(fresh);
            if (frameAt == FrameAt::duringTheListFetch)
                QVERIFY(deliverFresh());
            if (frameAt == FrameAt::beforeThePage)
                s.chats->holdNextReply(FakeChatState::messageListPath);
            QCOMPARE(s.rig.server.releaseHeld(), 1);
            if (frameAt == FrameAt::beforeThePage) {
                QVERIFY(s.rig.waitUntil([&] { return s.rig.server.heldCount() == 1; }));
                QVERIFY(deliverFresh());
                QVERIFY(s.storedCount(s.bob, 2));
                QCOMPARE(s.rig.server.releaseHeld(), 1);
            }
            QVERIFY(s.storedCount(s.bob, 3));
            QVERIFY(s.idle());
            if (frameAt == FrameAt::afterThePage)
                QVERIFY(deliverFresh());
        }
        // A later message marks the point by which every frame was handled.
        QVERIFY(s.chats->postMessage(s.carol, s.alice, "marker"));
        QVERIFY(s.rig.waitUntil([&] { return s.announced.contains(s.carol + ":marker"); }));

        QCOMPARE(s.announced.count(s.bob + ":fresh"), 1);
        QCOMPARE(SyncRig::serverIds(s.stored(s.bob)), s.serverSide(s.bob));
        const std::optional<Conversation> row = s.conversation(s.bob);
        QVERIFY(row);
        QCOMPARE(row->unread, qint64(s.chats->unread(s.alice, s.bob)));
        QCOMPARE(row->lastContent, QStringLiteral("fresh"));
    }

    // A chat that begins after the catch-up's list was written has no mark
    // from it. Its first frame counts; messages after that frame count too,
    // also when the missed-message pass stores them before their frames.
    void aChatBegunAfterTheListCountsItsPagedMessages()
    {
        SyncRig s;
        QVERIFY(s.start());
        QVERIFY(s.idle());
        QVERIFY(s.chats->postMessage(s.bob, s.alice, "bob 1"));
        QVERIFY(s.announcedCount(1));
        FakeChatState::Post held;
        held.push = false;
        QList<qint64> later;
        for (const char* text : {"bob 2", "bob 3"}) {
            const auto posted = s.chats->postMessage(s.bob, s.alice, text, held);
            QVERIFY(posted);
            later.append(posted->id);
        }
        QVERIFY(s.rig.run(s.sync->syncMissedMessages()));
        QVERIFY(s.storedCount(s.bob, 3));
        for (qint64 id : std::as_const(later))
            QVERIFY(s.chats->deliver(id, s.sessions->connectionsOf(s.alice).first()));
        QVERIFY(s.chats->postMessage(s.carol, s.alice, "marker"));
        QVERIFY(s.rig.waitUntil([&] { return s.announced.contains(s.carol + ":marker"); }));

        for (const char* text : {"bob 1", "bob 2", "bob 3"})
            QCOMPARE(s.announced.count(s.bob + u':' + QLatin1String(text)), 1);
        const std::optional<Conversation> row = s.conversation(s.bob);
        QVERIFY(row);
        QCOMPARE(row->unread, qint64(3));
        QCOMPARE(row->lastContent, QStringLiteral("bob 3"));
    }

    // "Already counted by the list" follows the server's order of messages:
    // a new message counts whatever time it carries, even the same whole
    // second as the list's last message, or a time before it (a server that
    // passes on its sender's clock).
    void aNewMessageCountsWhateverItsTime_data()
    {
        QTest::addColumn<qint64>("listTime");
        QTest::addColumn<qint64>("newTime");
        // Whole seconds, as a server may send them.
        QTest::addRow("same second") << qint64(1'700'000'100) << qint64(1'700'000'100);
        QTest::addRow("a sender's clock behind")
            << qint64(1'700'000'100'000) << qint64(1'700'000'000'000);
    }
    void aNewMessageCountsWhateverItsTime()
    {
        QFETCH(qint64, listTime);
        QFETCH(qint64, newTime);
        SyncRig s;
        QVERIFY(s.start());
        QVERIFY(s.idle());
        FakeChatState::Post first;
        first.sendTime = listTime;
        QVERIFY(s.chats->postMessage(s.bob, s.alice, "bob 0", first));
        QVERIFY(s.announcedCount(1));
        QVERIFY(s.rig.run(s.sync->catchUp()));

        FakeChatState::Post next;
        next.sendTime = newTime;
        QVERIFY(s.chats->postMessage(s.bob, s.alice, "bob 1", next));
        QVERIFY(s.announcedCount(2));
        const std::optional<Conversation> row = s.conversation(s.bob);
        QVERIFY(row);
        QCOMPARE(row->unread, qint64(2));
        QCOMPARE(row->unread, qint64(s.chats->unread(s.alice, s.bob)));
        QCOMPARE(row->lastContent, QStringLiteral("bob 1"));
    }

    // A message pushed while the catch-up's list is on its way is not in that
    // list: it counts on top of it, however the two cross.
    void messageDuringTheListFetchCountsOnTopOfIt()
    {
        SyncRig s;
        QVERIFY(s.start());
        QVERIFY(s.idle());
        QVERIFY(s.chats->postMessage(s.carol, s.alice, "carol 0"));
        QVERIFY(s.announcedCount(1));
        s.chats->markRead(s.alice, s.carol);

        s.chats->holdNextReply(FakeChatState::contactsPath);
        TaskProbe<void> catchUp(s.sync->catchUp());
        QVERIFY(s.rig.waitUntil([&] { return s.rig.server.heldCount() == 1; }));
        // The list on its way no longer changes; a message arrives meanwhile.
        s.rig.prefs.scheduler.advance(1);
        FakeChatState::Post offline;
        offline.push = false;
        const auto during = s.chats->postMessage(s.carol, s.alice, "during", offline);
        QVERIFY(during);
        const QJsonObject frame{{"type", "simple"},
                                {"data", s.chats->messageMap(*during, s.alice)}};
        const std::optional<WsEvent> event = WsEvent::tryParse(
            QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
        QVERIFY(event);
        TaskProbe<bool> incoming(s.sync->handleIncoming(*event));
        QCOMPARE(s.rig.server.releaseHeld(), 1);
        QVERIFY(s.rig.finish(catchUp));
        QVERIFY(catchUp.succeeded());
        QVERIFY(s.rig.finish(incoming));
        QVERIFY(incoming.succeeded());
        QVERIFY(incoming.value());
        QVERIFY(s.announcedCount(2));

        const std::optional<Conversation> row = s.conversation(s.carol);
        QVERIFY(row);
        QCOMPARE(row->unread, qint64(1));
        QCOMPARE(row->unread, qint64(s.chats->unread(s.alice, s.carol)));
        QCOMPARE(row->lastContent, QStringLiteral("during"));
    }

    // The user's own message changes the conversation's last time but not
    // what the server's list covered: a later message from the peer counts
    // even when the user's clock ran ahead.
    void ownSendDoesNotHideLaterMessages()
    {
        SyncRig s;
        QVERIFY(s.start());
        QVERIFY(s.idle());
        QVERIFY(s.chats->postMessage(s.bob, s.alice, "bob 0"));
        QVERIFY(s.announcedCount(1));
        QVERIFY(s.rig.run(s.sync->catchUp()));

        Message mine;
        mine.conversationId = s.bob;
        mine.fromUserId = s.alice;
        mine.toContactId = s.bob;
        mine.content = QStringLiteral("mine");
        mine.sendTime = s.rig.prefs.clock.nowMs() + 60000;
        TaskProbe<std::optional<Conversation>> own(
            s.conversations().applyIncomingMessage(mine, s.alice));
        QVERIFY(s.rig.finish(own));
        QVERIFY(own.succeeded());

        s.rig.prefs.scheduler.advance(1);
        QVERIFY(s.chats->postMessage(s.bob, s.alice, "reply"));
        QVERIFY(s.announcedCount(2));
        const std::optional<Conversation> row = s.conversation(s.bob);
        QVERIFY(row);
        QCOMPARE(row->unread, qint64(2));
        QCOMPARE(row->lastContent, QStringLiteral("reply"));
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

    // What the user changes on a conversation: written locally first, then
    // sent; a refusal keeps the local change until the next sync brings the
    // server's state back (a removal's messages stay gone), and shows the
    // server's toast for a pin, mute or removal. Marking unread, drafts and
    // hiding never reach the server; a sync keeps the draft and the hidden
    // mark but brings the server's counts back.
    void conversationChangesAgainstTheServer_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("afterSync");
        const QString pinned = QStringLiteral("pinned");
        const QString unpinned = QStringLiteral("not pinned");
        const QString muted = QStringLiteral("muted");
        const QString notifying = QStringLiteral("notifying");
        const QString listed = QStringLiteral("listed");
        const QString gone = QStringLiteral("not listed");
        const QString none;
        QTest::addRow("pin") << Change::pin << false << pinned << pinned << pinned;
        QTest::addRow("pin refused") << Change::pin << true << pinned << unpinned << unpinned;
        QTest::addRow("unpin") << Change::unpin << false << unpinned << unpinned << unpinned;
        QTest::addRow("unpin refused") << Change::unpin << true << unpinned << pinned << pinned;
        QTest::addRow("mute") << Change::mute << false << muted << muted << muted;
        QTest::addRow("mute refused") << Change::mute << true << muted << notifying << notifying;
        QTest::addRow("unmute") << Change::unmute << false << notifying << notifying << notifying;
        QTest::addRow("unmute refused") << Change::unmute << true << notifying << muted << muted;
        QTest::addRow("remove") << Change::remove << false << gone << gone << gone;
        QTest::addRow("remove refused") << Change::remove << true << gone << listed << listed;
        const QString noMention = QStringLiteral("@0");
        const QString mentioned = QStringLiteral("@1");
        const QString read = QStringLiteral("unread 0");
        const QString unread = QStringLiteral("unread 1");
        QTest::addRow("clear the mention")
            << Change::clearMention << false << noMention << noMention << noMention;
        QTest::addRow("clear the mention refused")
            << Change::clearMention << true << noMention << mentioned << mentioned;
        QTest::addRow("mark read and report") << Change::markRead << false << read << read << read;
        QTest::addRow("mark read, report refused")
            << Change::markRead << true << read << unread << unread;
        QTest::addRow("mark unread") << Change::markUnread << false << unread << read << read;
        QTest::addRow("draft") << Change::draft << false << "later" << none << "later";
        QTest::addRow("hide") << Change::hide << false << "hidden" << none << "hidden";
    }

    void conversationChangesAgainstTheServer()
    {
        QFETCH(Change, change);
        QFETCH(bool, refused);
        QFETCH(QString, local);
        QFETCH(QString, server);
        QFETCH(QString, afterSync);
        SyncRig s;
        QVERIFY(s.start());
        QVERIFY(s.idle());
        QVERIFY(s.chats->postMessage(s.bob, s.alice, "hello"));
        FakeChatState::Post mention;
        mention.at = QStringList{s.alice};
        QVERIFY(s.chats->postMessage(s.bob, s.group, "@Alice", mention));
        QVERIFY(s.announcedCount(2));
        const QString id = change == Change::clearMention ? s.group : s.bob;
        const qint64 isGroup = id == s.group ? 1 : 0;
        ConversationRepository& conversations = s.conversations();
        MessageRepository& messages = s.rig.container->read(messageRepositoryProvider);
        HiddenConversationsNotifier& hidden = s.rig.container->read(hiddenConversationsProvider);

        // The state the change starts from, agreed with the server.
        if (change == Change::unpin)
            QVERIFY(s.rig.run(conversations.setTop(id, 1, isGroup)));
        if (change == Change::unmute)
            QVERIFY(s.rig.run(conversations.setNotice(id, 0, isGroup)));
        if (change == Change::markUnread) {
            QVERIFY(s.rig.run(conversations.markReadLocally(id)));
            QVERIFY(s.rig.run(messages.reportRead(id, s.bob, isGroup)));
        }
        QCOMPARE(s.rig.toasts, QStringList());

        // Pins, mutes and removals are sent with the client's notices on, so
        // a refusal shows the server's message; the mention mark and the
        // read report are sent quietly.
        const QString refusal = QStringLiteral("服务器拒绝了");
        QStringList toasts;
        const auto refuse = [&](QStringView path) {
            if (!refused)
                return;
            s.settings->refuseNext(path, refusal);
            toasts << refusal;
        };
        const auto refuseQuietly = [&](QStringView path) {
            if (refused)
                s.chats->refuseNextReply(path, refusal);
        };
        switch (change) {
        case Change::pin:
            refuse(FakeConversationSettings::setChatTopPath);
            QVERIFY(s.rig.run(conversations.setTop(id, 1, isGroup)));
            break;
        case Change::unpin:
            refuse(FakeConversationSettings::setChatTopPath);
            QVERIFY(s.rig.run(conversations.setTop(id, 0, isGroup)));
            break;
        case Change::mute:
            refuse(FakeConversationSettings::isNoticePath);
            QVERIFY(s.rig.run(conversations.setNotice(id, 0, isGroup)));
            break;
        case Change::unmute:
            refuse(FakeConversationSettings::isNoticePath);
            QVERIFY(s.rig.run(conversations.setNotice(id, 1, isGroup)));
            break;
        case Change::remove:
            refuse(FakeConversationSettings::delChatPath);
            QVERIFY(s.rig.run(conversations.remove(id, isGroup)));
            break;
        case Change::clearMention:
            refuseQuietly(FakeChatState::readAtPath);
            QVERIFY(s.rig.run(conversations.clearAt(id)));
            break;
        case Change::markRead:
            refuseQuietly(FakeChatState::readPath);
            QVERIFY(s.rig.run(conversations.markReadLocally(id)));
            QVERIFY(s.rig.run(messages.reportRead(id, s.bob, isGroup)));
            break;
        case Change::markUnread:
            QVERIFY(s.rig.run(conversations.markUnread(id)));
            break;
        case Change::draft:
            QVERIFY(s.rig.run(conversations.saveDraft(id, "later")));
            break;
        case Change::hide:
            QVERIFY(s.rig.run(hidden.hide(id)));
            break;
        }
        // Toasts reach their listeners on the next turn of the event loop.
        QVERIFY(s.rig.waitUntil([&] { return s.rig.toasts.size() >= toasts.size(); }));
        QCOMPARE(s.rig.toasts, toasts);

        // What each side holds of the facet that the change touches.
        const auto localState = [&]() -> QString {
            const std::optional<Conversation> row = s.conversation(id);
            switch (change) {
            case Change::pin:
            case Change::unpin:
                return row && row->isTop == 1 ? QStringLiteral("pinned")
                                              : QStringLiteral("not pinned");
            case Change::mute:
            case Change::unmute:
                return row && row->isNotice == 0 ? QStringLiteral("muted")
                                                 : QStringLiteral("notifying");
            case Change::remove:
                return row ? QStringLiteral("listed") : QStringLiteral("not listed");
            case Change::clearMention:
                return QStringLiteral("@%1").arg(row ? row->isAt : -1);
            case Change::markRead:
            case Change::markUnread:
                return QStringLiteral("unread %1").arg(row ? row->unread : -1);
            case Change::draft:
                return row ? row->draft : QStringLiteral("no row");
            case Change::hide:
                return hidden.contains(id) ? QStringLiteral("hidden") : QStringLiteral("shown");
            }
            return {};
        };
        const auto serverState = [&]() -> QString {
            switch (change) {
            case Change::pin:
            case Change::unpin:
                return s.settings->isTop(s.alice, id) ? QStringLiteral("pinned")
                                                      : QStringLiteral("not pinned");
            case Change::mute:
            case Change::unmute:
                return s.settings->isNotice(s.alice, id) ? QStringLiteral("notifying")
                                                         : QStringLiteral("muted");
            case Change::remove:
                return s.settings->listedIds(s.alice).contains(id) ? QStringLiteral("listed")
                                                                   : QStringLiteral("not listed");
            case Change::clearMention:
                return QStringLiteral("@%1").arg(s.chats->unreadMentions(s.alice, id));
            case Change::markRead:
            case Change::markUnread:
                return QStringLiteral("unread %1").arg(s.chats->unread(s.alice, id));
            case Change::draft:
            case Change::hide:
                return {};
            }
            return {};
        };
        QCOMPARE(localState(), local);
        QCOMPARE(serverState(), server);

        QVERIFY(s.rig.run(conversations.syncFromServer()));
        QCOMPARE(localState(), afterSync);
        QCOMPARE(serverState(), server);
        // A removed conversation's messages are gone, even when the server
        // still lists it; the others keep theirs.
        QCOMPARE(s.stored(id).size(), change == Change::remove ? 0 : 1);
        QCOMPARE(s.rig.toasts, toasts);
    }

    void closingTheWindowEndsFramesInFlightQuietly()
    {
        SyncRig s;
        QVERIFY(s.start());
        QVERIFY(s.idle());
        // A pushed message waits in its announcement, and a second one is
        // being stored (no frame waits for an announcement), when the window
        // goes away.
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
