#include "main_window_rig.h"
#include "core/platform/window_context.h"
#include "data/db/app_database.h"
#include "data/db/message_holes.h"
#include "data/repo/message_repository.h"
#include "domain/chat/live_chat_sync_service.h"
#include "features/chat/chat_items_model.h"
#include "features/chat/chat_view_model.h"
#include "qml_harness.h"
#include "task_probe.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;
using namespace Qt::StringLiterals;

namespace {

// Ann's window in the desktop frame at 1200 px over the fake server: Bob and
// Carol her friends, the three in the group "Team", every chat with history
// Ann stored before her socket went down.
struct HoleRig : MainWindowRig {
    static constexpr int kWidth = 1200;
    QString group;

    HoleRig()
    {
        desktop = true;
        addPeople();
    }

    bool befriend()
    {
        group = chat.addGroup(u"Team"_s, ann, {ann, bob, carol});
        return !group.isEmpty() && chat.addFriends(ann, bob) && chat.openConversation(ann, bob) &&
               chat.addFriends(ann, carol) && chat.openConversation(ann, carol);
    }

    // Where a message to the conversation is posted: the group, or Ann.
    [[nodiscard]] QString to(const QString& conversation) const
    {
        return conversation == group ? group : ann;
    }

    // n messages from `from` in the conversation that Ann stored, read.
    bool history(const QString& from, const QString& conversation, int n)
    {
        const bool stored = store(postQuietly(from, to(conversation), n, u"old "_s), conversation);
        chat.markRead(ann, conversation);
        return stored;
    }

    // The conversation's messages on the server as Ann sees them, oldest first.
    [[nodiscard]] QList<FakeChatState::Message> serverSide(const QString& conversation) const
    {
        QList<FakeChatState::Message> found;
        for (const FakeChatState::Message& m : chat.messages()) {
            const bool in = m.isGroup ? m.toContactId == conversation
                                      : (m.fromUserId == conversation && m.toContactId == ann) ||
                                            (m.fromUserId == ann && m.toContactId == conversation);
            if (in)
                found.append(m);
        }
        return found;
    }
    [[nodiscard]] QList<qint64> serverIds(const QString& conversation) const
    {
        QList<qint64> ids;
        for (const FakeChatState::Message& m : serverSide(conversation))
            ids.append(m.id);
        return ids;
    }
    [[nodiscard]] QStringList serverTexts(const QString& conversation) const
    {
        QStringList texts;
        for (const FakeChatState::Message& m : serverSide(conversation))
            texts.append(m.content);
        return texts;
    }

    // The stored messages' server ids, in the store's order, oldest first.
    QList<qint64> storedIds(const QString& conversation)
    {
        TaskProbe<QList<Message>> probe(messages().cached(conversation, 100000));
        if (!runUntil([&] { return probe.done(); }) || !probe.succeeded())
            return {-1};
        QList<qint64> ids;
        for (const Message& m : probe.value())
            ids.append(m.serverId.value_or(0));
        return ids;
    }

    QList<MessageHole> holes(const QString& conversation)
    {
        TaskProbe<QList<MessageHole>> probe(main->container().read(appDatabaseProvider).run(
            [conversation](SqlConnection& c) { return MessageHoles::of(c, conversation); }));
        if (!runUntil([&] { return probe.done(); }) || !probe.succeeded()) {
            MessageHole unreadable;
            unreadable.conversationId = u"unreadable"_s;
            return {unreadable};
        }
        return probe.value();
    }

    [[nodiscard]] LiveChatSyncService* sync() const
    {
        return dynamic_cast<LiveChatSyncService*>(&main->container().read(chatSyncServiceProvider));
    }

    // Signed in at 1200 px, 30 of Bob's messages stored and read.
    bool startWithBobsHistory()
    {
        return befriend() && startBound(kWidth) && history(bob, bob, 30);
    }

    // Ann's sockets go down while `posts` posts, so that what it posts
    // reaches her only through the catch-up of her reconnect; true once she
    // is connected again and that catch-up is over.
    bool awayWhile(const std::function<void()>& posts)
    {
        LiveChatSyncService* s = sync();
        const int passes = s ? s->passesEnded() : 0;
        for (int connection : session.connectionsOf(ann))
            server.ws().drop(connection);
        posts();
        return s && runUntil([&] {
                   return !session.connectionsOf(ann).isEmpty() && s->passesEnded() > passes &&
                          s->catchUpsRunning() == 0 && !s->isCatchingUp();
               });
    }

    // The texts of the message rows the chat page shows, oldest first.
    [[nodiscard]] QStringList shown() const
    {
        QStringList texts;
        for (const ChatRow& row : chatModel()->items()->rows()) {
            if (!row.divider)
                texts.prepend(row.message.content);
        }
        return texts;
    }

    // The shown bubble of that text, or null.
    [[nodiscard]] QQuickItem* bubble(const QString& text) const
    {
        QList<QQuickItem*> items{chatList()};
        while (!items.isEmpty()) {
            QQuickItem* item = items.takeLast();
            if (!shownHere(item))
                continue;
            if (item->objectName() == u"messageBubble" &&
                item->property("messageText").toString() == text)
                return item;
            items.append(item->childItems());
        }
        return nullptr;
    }

    // Scrolls the chat so that the row of that text stands in the middle.
    void showRow(const QString& text) const
    {
        const QList<ChatRow>& rows = chatModel()->items()->rows();
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (!rows.at(i).divider && rows.at(i).message.content == text)
                QMetaObject::invokeMethod(chatList(), "positionViewAtIndex", Q_ARG(int, int(i)),
                                          Q_ARG(int, 1 /* ListView.Center */));
        }
        QCoreApplication::processEvents();
        window()->grabWindow();
    }

    // The list leaves its top, then comes back to it; waits for the load
    // that starts.
    bool scrollUpAgain()
    {
        QQuickItem* list = chatList();
        list->setProperty("contentY", list->property("originY").toDouble() + 600);
        QCoreApplication::processEvents();
        scrollToTop();
        return runUntil([&] { return !chatModel()->loadingHistory(); });
    }

    // Holds the next history request and scrolls the open chat up until it
    // asks for one; true once it is held.
    bool scrollUntilAsked()
    {
        server.holdNext(FakeChatState::messageListPath.toString());
        for (int round = 0; round < 50 && server.heldCount() == 0; ++round) {
            QQuickItem* list = chatList();
            list->setProperty("contentY", list->property("originY").toDouble() + 600);
            QCoreApplication::processEvents();
            scrollToTop();
            if (!runUntil([&] { return server.heldCount() == 1 || !chatModel()->loadingHistory(); }))
                return false;
        }
        return server.heldCount() == 1;
    }

    // Lets events run until the message of that server id is stored.
    bool waitStored(const QString& conversation, qint64 serverId)
    {
        for (int round = 0; round < 200; ++round) {
            if (storedIds(conversation).contains(serverId))
                return true;
            settle();
        }
        return false;
    }

    // Scrolls the open chat up until it shows every one of `all`. What it
    // shows on the way is always the newest of them, whole and in order: it
    // never reads across a stretch still missing.
    bool scrollThrough(const QStringList& all)
    {
        for (int round = 0; round < 500; ++round) {
            const QStringList now = shown();
            if (now != all.mid(all.size() - now.size())) {
                qWarning() << "round" << round << "shows" << now.size() << "rows from"
                           << now.value(0) << "not the newest of the server's";
                return false;
            }
            if (now.size() == all.size())
                return true;
            if (!scrollUpAgain())
                return false;
        }
        qWarning() << "still" << shown().size() << "rows of" << all.size();
        return false;
    }
};

} // namespace

class TestChatHoles : public QObject {
    Q_OBJECT

private slots:
    // Ann's socket is down while many messages come into one chat and 30
    // into another. The catch-up joins the short backlog up with what she
    // stored and records where it stopped in the long one; scrolling the
    // chat up fills that from the server, never showing her older stored
    // messages under the newest. In the end the store holds the server's
    // messages, each once and in order, and the chat shows each. A restart
    // of the client in between loses nothing.
    void missedMessagesReachTheChat_data()
    {
        QTest::addColumn<bool>("inGroup");
        QTest::addColumn<int>("missed");
        QTest::addColumn<bool>("restart");
        QTest::newRow("one-to-one, 1000 missed") << false << 1000 << false;
        QTest::newRow("group, 300 missed") << true << 300 << false;
        QTest::newRow("one-to-one, restarted before the chat opens") << false << 300 << true;
    }
    void missedMessagesReachTheChat()
    {
        QFETCH(bool, inGroup);
        QFETCH(int, missed);
        QFETCH(bool, restart);
        HoleRig rig;
        QVERIFY(rig.befriend());
        const QString id = inGroup ? rig.group : rig.bob;
        QVERIFY(rig.startBound(HoleRig::kWidth));
        QVERIFY(rig.history(rig.bob, id, 30));
        QVERIFY(rig.history(rig.carol, rig.carol, 5));

        QVERIFY(rig.awayWhile([&] {
            rig.postQuietly(rig.bob, rig.to(id), missed, u"missed "_s);
            rig.postQuietly(rig.carol, rig.ann, 30, u"missed "_s);
        }));

        QCOMPARE(rig.storedIds(rig.carol), rig.serverIds(rig.carol));
        QVERIFY(rig.holes(rig.carol).isEmpty());
        const QList<qint64> all = rig.serverIds(id);
        const int fetched = 20 * LiveChatSyncService::catchUpPageLimit;
        QCOMPARE(rig.storedIds(id), all.mid(0, 30) + all.mid(all.size() - fetched));
        const QList<MessageHole> holes = rig.holes(id);
        QCOMPARE(holes.size(), 1);
        QCOMPARE(holes.first().olderServerId, all.at(29));
        QCOMPARE(holes.first().newerServerId, all.at(all.size() - fetched));

        if (restart) {
            rig.stop();
            QVERIFY(rig.startBound(HoleRig::kWidth));
            QCOMPARE(rig.holes(id), holes);
        }
        QVERIFY(rig.openChat(id));
        QVERIFY(rig.scrollThrough(rig.serverTexts(id)));
        QCOMPARE(rig.storedIds(id), all);
        QVERIFY(rig.holes(id).isEmpty());
        QCOMPARE(rig.chatList()->property("count").toInt(),
                 int(rig.chatModel()->items()->rows().size()));
        rig.stop();
    }

    // The socket drops again while a page of the hole is on its way, and
    // more than the catch-up takes come meanwhile: its answer lands in the
    // older hole, the newer hole is recorded above it, and scrolling on
    // fills both.
    void theSocketDropsWhileTheHoleIsFilled()
    {
        HoleRig rig;
        QVERIFY(rig.startWithBobsHistory());
        QVERIFY(rig.awayWhile([&] { rig.postQuietly(rig.bob, rig.ann, 300, u"missed "_s); }));
        QVERIFY(rig.openChat(rig.bob));
        ChatViewModel* model = rig.chatModel();

        // Up to the hole: the store's rows, then the first page of the hole.
        QVERIFY(rig.scrollUntilAsked());
        // The list ends at the hole, its loading row right above it.
        const QStringList before = rig.serverTexts(rig.bob);
        QCOMPARE(rig.shown(), before.mid(before.size() - 200));
        QVERIFY(model->loadingHistory());
        rig.scrollToTop();
        QQuickItem* spinner = findItem(rig.chatPage(), u"chatHistorySpinner"_s);
        QQuickItem* edge = rig.bubble(before.at(before.size() - 200));
        QVERIFY(spinner && spinner->isVisible() && edge);
        QVERIFY(spinner->mapToScene(QPointF(0, spinner->height())).y() <=
                edge->mapToScene(QPointF(0, 0)).y());
        rig.saveShot(u"chat-hole-filling"_s);

        QVERIFY(rig.awayWhile([&] { rig.postQuietly(rig.bob, rig.ann, 250, u"again "_s); }));
        QCOMPARE(rig.holes(rig.bob).size(), 2);
        QCOMPARE(rig.server.releaseHeld(), 1);
        QVERIFY(rig.runUntil([&] { return !model->loadingHistory(); }));

        QVERIFY(rig.scrollThrough(rig.serverTexts(rig.bob)));
        QCOMPARE(rig.storedIds(rig.bob), rig.serverIds(rig.bob));
        QVERIFY(rig.holes(rig.bob).isEmpty());
        // Where the list ended while it was filled.
        rig.showRow(before.at(before.size() - 200));
        rig.saveShot(u"chat-hole-filled"_s);
        rig.stop();
    }

    // A page of the hole the server refused leaves the hole as it was; more
    // scrolling at the top asks nothing, and only the list's return to the
    // hole, after it left it, asks again.
    void aRefusedPageIsAskedAgainWhenTheListComesBack()
    {
        HoleRig rig;
        QVERIFY(rig.startWithBobsHistory());
        QVERIFY(rig.awayWhile([&] { rig.postQuietly(rig.bob, rig.ann, 300, u"missed "_s); }));
        const QList<MessageHole> holes = rig.holes(rig.bob);
        QCOMPARE(holes.size(), 1);
        QVERIFY(rig.openChat(rig.bob));

        const int mark = int(rig.server.requests().size());
        const auto asked = [&] {
            return rig.requestsSince(mark, FakeChatState::messageListPath).size();
        };
        rig.chat.refuseNextReply(FakeChatState::messageListPath, u"busy"_s);
        for (int round = 0; round < 50 && asked() == 0; ++round)
            QVERIFY(rig.scrollUpAgain());
        QCOMPARE(asked(), 1);
        QCOMPARE(rig.holes(rig.bob), holes);
        QCOMPARE(rig.shown().size(), 200);

        QQuickItem* list = rig.chatList();
        for (double away : {120.0, 0.0, 399.0, 10.0}) {
            list->setProperty("contentY", list->property("originY").toDouble() + away);
            QCoreApplication::processEvents();
            rig.settle();
        }
        rig.scrollToTop();
        rig.settle();
        QCOMPARE(asked(), 1);
        QVERIFY(!rig.chatModel()->loadingHistory());

        QVERIFY(rig.scrollUpAgain());
        QCOMPARE(asked(), 2);
        QVERIFY(rig.runUntil([&] { return rig.shown().size() == 220; }));
        QCOMPARE(rig.holes(rig.bob).size(), 1);
        QVERIFY(rig.holes(rig.bob).first().newerServerId < holes.first().newerServerId);
        rig.stop();
    }

    // The catch-up's first page for Bob's chat is refused: nothing the
    // server holds above Ann's stored messages is known yet. Whatever lands
    // above them next (the chat's newest page when it opens, or a live
    // message before the next reconnect, whose catch-up no longer sees the
    // chat behind) lands above the hole, and scrolling up fills it: the chat
    // never shows her older messages right under the newest.
    void aRefusedCatchUpStillLeavesTheHole_data()
    {
        QTest::addColumn<bool>("live");
        QTest::newRow("the chat's newest page on entry") << false;
        QTest::newRow("a live message, then a reconnect") << true;
    }
    void aRefusedCatchUpStillLeavesTheHole()
    {
        QFETCH(bool, live);
        HoleRig rig;
        QVERIFY(rig.startWithBobsHistory());
        rig.chat.refuseNextReply(FakeChatState::messageListPath, u"busy"_s);
        QVERIFY(rig.awayWhile([&] { rig.postQuietly(rig.bob, rig.ann, 300, u"missed "_s); }));
        QCOMPARE(rig.storedIds(rig.bob), rig.serverIds(rig.bob).mid(0, 30));
        if (live) {
            const std::optional<FakeChatState::Message> posted =
                rig.chat.postMessage(rig.bob, rig.ann, u"live"_s);
            QVERIFY(posted && rig.waitStored(rig.bob, posted->id));
            QVERIFY(rig.awayWhile([] {}));
        }

        QVERIFY(rig.openChat(rig.bob));
        QVERIFY(rig.scrollThrough(rig.serverTexts(rig.bob)));
        QCOMPARE(rig.storedIds(rig.bob), rig.serverIds(rig.bob));
        QVERIFY(rig.holes(rig.bob).isEmpty());
        rig.stop();
    }

    // Bob's chat of ten messages is open, its entry found the server's end.
    // The socket drops while 300 come, and one more comes live: the rows
    // above the catch-up's hole no longer fill the list's raised limit, yet
    // the list asks for the hole when it gets there, shows its loading row
    // and no time label that claims the chat's start, and fills it.
    void aHoleUnderAChatAtItsEndIsAskedFor()
    {
        HoleRig rig;
        QVERIFY(rig.befriend());
        QVERIFY(rig.startBound(HoleRig::kWidth));
        QVERIFY(rig.history(rig.bob, rig.bob, 10));
        QVERIFY(rig.openChat(rig.bob));
        ChatViewModel* model = rig.chatModel();
        QVERIFY(rig.runUntil([&] { return model->noMoreHistory(); }));
        QVERIFY(rig.awayWhile([&] { rig.postQuietly(rig.bob, rig.ann, 300, u"missed "_s); }));
        QCOMPARE(rig.holes(rig.bob).size(), 1);
        QVERIFY(rig.chat.postMessage(rig.bob, rig.ann, u"live"_s));
        QVERIFY(rig.runUntil([&] { return rig.shown().value(rig.shown().size() - 1) == u"live"_s; }));

        QVERIFY(rig.scrollUntilAsked());
        QCOMPARE(rig.shown().size(), 201);
        QVERIFY(model->loadingHistory());
        QVERIFY(model->limit() > 201);
        QVERIFY(!model->items()->rows().constLast().divider);
        QCOMPARE(rig.server.releaseHeld(), 1);
        QVERIFY(rig.runUntil([&] { return !model->loadingHistory(); }));

        QVERIFY(rig.scrollThrough(rig.serverTexts(rig.bob)));
        QCOMPARE(rig.storedIds(rig.bob), rig.serverIds(rig.bob));
        QVERIFY(rig.holes(rig.bob).isEmpty());
        rig.stop();
    }

    // The server no longer knows the message at the hole's newer edge, nor
    // maybe a few stored above it (deleted there): the page below it comes
    // back empty. The next row stored above is asked below instead, and the
    // hole is filled to the end; Ann keeps her copies of the deleted ones.
    void aHoleWhoseEdgeTheServerForgotIsFilled_data()
    {
        QTest::addColumn<int>("forgotten");
        QTest::newRow("the edge") << 1;
        QTest::newRow("the edge and two above it") << 3;
    }
    void aHoleWhoseEdgeTheServerForgotIsFilled()
    {
        QFETCH(int, forgotten);
        HoleRig rig;
        QVERIFY(rig.startWithBobsHistory());
        QVERIFY(rig.awayWhile([&] { rig.postQuietly(rig.bob, rig.ann, 300, u"missed "_s); }));
        const QList<MessageHole> holes = rig.holes(rig.bob);
        QCOMPARE(holes.size(), 1);
        const QStringList all = rig.serverTexts(rig.bob);
        const QList<qint64> ids = rig.serverIds(rig.bob);
        const qsizetype edge = ids.indexOf(holes.first().newerServerId);
        QVERIFY(edge > 30);
        for (int i = 0; i < forgotten; ++i)
            QVERIFY(rig.chat.forget(ids.at(edge + i)));

        QVERIFY(rig.openChat(rig.bob));
        QVERIFY(rig.scrollThrough(all));
        QCOMPARE(rig.storedIds(rig.bob), ids);
        QVERIFY(rig.holes(rig.bob).isEmpty());
        rig.stop();
    }
};

QTEST_MAIN(TestChatHoles)
#include "tst_chat_holes.moc"
