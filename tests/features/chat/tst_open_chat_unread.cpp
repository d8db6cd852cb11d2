#include "main_window_rig.h"
#include "core/audio/audio_player_factory.h"
#include "core/platform/app_foreground.h"
#include "core/platform/window_context.h"
#include "core/router/app_router.h"
#include "data/repo/conversation_repository.h"
#include "data/repo/message_repository.h"
#include "domain/chat/live_chat_sync_service.h"
#include "fake_audio_player.h"
#include "qml_harness.h"
#include "task_probe.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;
using namespace Qt::StringLiterals;

namespace {

// The main window in the desktop frame at 1200 px, where the open chat's row
// stays in sight beside it; the window in front, its new-message sound on
// `players`.
struct OpenChatRig : MainWindowRig {
    FakeAudioPlayerFactory players;
    AppForeground inFront{true};

    OpenChatRig()
    {
        desktop = true;
        windowSetup = [this](WindowContext& w) {
            if (!w.isMain())
                return;
            w.container().overrideInstance<AudioPlayerFactory>(audioPlayerFactoryProvider, players);
            w.container().overrideInstance(appForegroundProvider, inFront);
        };
        addPeople();
    }

    // Wide enough for the open chat's row to stay in sight beside it.
    static constexpr int kWidth = 1200;

    // Ann and Bob friends, with their conversation open.
    bool befriendBob() { return chat.addFriends(ann, bob) && chat.openConversation(ann, bob); }
    // Bob's chat on the server, the window started and bound.
    bool startWithBob() { return befriendBob() && startBound(kWidth); }

    [[nodiscard]] QQuickItem* tile(const QString& id) const
    {
        return findItem(window(), u"conversationTile_"_s + id);
    }
    // The row's badge: "space" when it shows none.
    [[nodiscard]] QString badge(const QString& id) const
    {
        QQuickItem* row = tile(id);
        if (!row)
            return u"(no row)"_s;
        const QString kind = row->property("badge").toString();
        return kind == u"count" ? row->property("badgeText").toString() : kind;
    }
    [[nodiscard]] bool previewIs(const QString& id, const QString& text) const
    {
        QQuickItem* row = tile(id);
        return row && row->property("preview").toString() == text;
    }
    // The conversation's unread count in the store.
    [[nodiscard]] qint64 storedUnread(const QString& id)
    {
        TaskProbe<std::optional<Conversation>> probe(
            main->container().read(conversationRepositoryProvider).find(id));
        if (!runUntil([&] { return probe.done(); }) || !probe.succeeded() || !probe.value())
            return -1;
        return probe.value()->unread;
    }
    [[nodiscard]] LiveChatSyncService* sync() const
    {
        return dynamic_cast<LiveChatSyncService*>(&main->container().read(chatSyncServiceProvider));
    }
    // Drops every socket of Ann's and waits until the reconnect's catch-up
    // (its conversation list first) is over.
    bool reconnect()
    {
        LiveChatSyncService* catchUp = sync();
        if (!catchUp)
            return false;
        const int passes = catchUp->passesEnded();
        const int mark = int(server.requests().size());
        for (int connection : session.connectionsOf(ann)) {
            if (!server.ws().drop(connection))
                return false;
        }
        return runUntil([&] {
            return !requestsSince(mark, FakeChatState::contactsPath).isEmpty() &&
                   catchUp->passesEnded() > passes && catchUp->catchUpsRunning() == 0;
        });
    }
};

} // namespace

class TestOpenChatUnread : public QObject {
    Q_OBJECT

private slots:
    void aBurstIntoTheOpenChatLeavesItRead_data()
    {
        QTest::addColumn<bool>("group");
        QTest::addColumn<bool>("ownNewest");
        QTest::newRow("one-to-one") << false << false;
        QTest::newRow("one-to-one, own message newest") << false << true;
        QTest::newRow("group, own message newest") << true << true;
    }
    // 300 messages pushed at once into the chat on screen: once they are in,
    // its row shows no count, the store counts nothing unread and the server
    // was told. With the user's own message newest in the chat all along
    // (sent here with a clock ahead of the server), the others' messages
    // below it are read too. The row's preview is the last message that
    // came, as the list keeps it.
    void aBurstIntoTheOpenChatLeavesItRead()
    {
        QFETCH(bool, group);
        QFETCH(bool, ownNewest);
        OpenChatRig rig;
        rig.players.completePlaysAtOnce(true);
        QString id = rig.bob;
        if (group)
            id = rig.chat.addGroup(u"Team"_s, rig.ann, {rig.ann, rig.bob, rig.carol});
        else
            QVERIFY(rig.befriendBob());
        QVERIFY(rig.startBound(OpenChatRig::kWidth));
        QVERIFY(rig.openChat(id));
        QCOMPARE(rig.badge(id), u"space"_s);

        if (ownNewest) {
            // Sent from this window, its clock ahead of the server's.
            FakeChatState::Post later;
            later.push = false;
            later.sendTime = rig.harness.clock().nowMs() + 60'000;
            const auto mine = rig.chat.postMessage(rig.ann, group ? id : rig.bob, u"mine"_s, later);
            QVERIFY(mine);
            QVERIFY(rig.store({*mine}, id));
        }
        const int burst = 300;
        QString last;
        for (int i = 1; i <= burst; ++i) {
            last = u"burst %1"_s.arg(i);
            const QString& from = group && i % 2 == 0 ? rig.carol : rig.bob;
            QVERIFY(rig.chat.postMessage(from, group ? id : rig.ann, last));
        }

        // The row shows the last message with its count, then (at the next
        // frame tick) without it.
        QVERIFY(rig.runUntil([&] { return rig.previewIs(id, last); }));
        QVERIFY(rig.runUntil([&] { return rig.badge(id) == u"space"; }));
        rig.settle();
        QCOMPARE(rig.badge(id), u"space"_s);
        QCOMPARE(rig.storedUnread(id), 0);
        QCOMPARE(rig.chat.unread(rig.ann, id), 0);
        rig.saveShot(u"open-chat-after-burst-"_s + (group ? u"group"_s : u"direct"_s) +
                     (ownNewest ? u"-own"_s : QString()));
        rig.stop();
    }

    // The window in front, the new-message sound lasting 1 s: ten messages
    // pushed at once are all stored while the first sound still plays (fake
    // time stands still until they are), and the burst plays that one sound.
    void aBurstIsStoredBeforeTheFirstSoundEnds()
    {
        OpenChatRig rig;
        QVERIFY(rig.startWithBob());
        for (int i = 1; i <= 10; ++i)
            QVERIFY(rig.chat.postMessage(rig.bob, rig.ann, u"m%1"_s.arg(i)));

        QVERIFY(runEventsUntil([&] { return rig.previewIs(rig.bob, u"m10"_s); }, 1'000'000));
        FakeAudioPlayer* sound = rig.players.player(0);
        QVERIFY(sound);
        QVERIFY(sound->hasPlayback());
        rig.pass(1000);
        sound->complete();
        rig.settle();
        QCOMPARE(rig.players.journal().count(u"0:play"_s), 1);
        QCOMPARE(rig.badge(rig.bob), u"10"_s);
        rig.stop();
    }

    // A catch-up after a reconnect takes the server's unread count into the
    // list: for the chat on screen it stays at none, and the server is told
    // the chat was read, as entering it does.
    void aCatchUpKeepsTheOpenChatRead()
    {
        OpenChatRig rig;
        QVERIFY(rig.startWithBob());
        QVERIFY(rig.store(rig.postQuietly(rig.bob, rig.ann, 3), rig.bob));
        rig.chat.markRead(rig.ann, rig.bob);
        QVERIFY(rig.openChat(rig.bob));
        rig.settle();
        QCOMPARE(rig.badge(rig.bob), u"space"_s);
        // The server's list counts three of Bob's messages unread, all of
        // them stored and read here (a server that forgot the reports).
        QJsonArray list = rig.chat.conversationList(rig.ann);
        for (qsizetype i = 0; i < list.size(); ++i) {
            QJsonObject row = list.at(i).toObject();
            if (row.value(u"id").toVariant().toString() == rig.bob)
                row.insert(u"unread"_s, 3);
            list.replace(i, row);
        }
        rig.server.setReply(FakeChatState::contactsPath.toString(), FakeReply::ok(list));

        const int mark = int(rig.server.requests().size());
        QVERIFY(rig.reconnect());
        QVERIFY(rig.runUntil([&] {
            return !rig.requestsSince(mark, FakeChatState::readPath).isEmpty();
        }));
        const QList<RecordedRequest> reads = rig.requestsSince(mark, FakeChatState::readPath);
        QCOMPARE(reads.first().json.toObject().value(u"fromUser").toString(), rig.bob);
        // The row follows the store at the next frame tick.
        QVERIFY(rig.runUntil([&] { return rig.badge(rig.bob) == u"space"; }));
        QCOMPARE(rig.storedUnread(rig.bob), 0);
        rig.stop();
    }

    void enteringAChatTheServerCountsUnreadReportsIt_data()
    {
        QTest::addColumn<bool>("group");
        // Who sent the newest message: "" nobody besides Bob's three, "carol"
        // a message Ann had read, "ann" Ann's own (both sent before Bob's
        // three by the server's order, later by their send times).
        QTest::addColumn<QString>("newest");
        QTest::newRow("one-to-one") << false << QString();
        QTest::newRow("group, someone else's read message newest") << true << u"carol"_s;
        QTest::newRow("group, own message newest") << true << u"ann"_s;
    }
    // Every stored message of the chat read, while the server counts three
    // of Bob's unread (a read report it lost): the row shows 3. Entering the
    // chat tells the server it was read, once, naming the sender of the
    // newest message someone else sent; the next reconnect brings no badge
    // back.
    void enteringAChatTheServerCountsUnreadReportsIt()
    {
        QFETCH(bool, group);
        QFETCH(QString, newest);
        OpenChatRig rig;
        rig.desktop = false;
        QString id = rig.bob;
        if (group)
            id = rig.chat.addGroup(u"Team"_s, rig.ann, {rig.ann, rig.bob, rig.carol});
        else
            QVERIFY(rig.befriendBob());
        QVERIFY(rig.startBound(500));

        QList<FakeChatState::Message> stored;
        QString expected = rig.bob;
        if (!newest.isEmpty()) {
            FakeChatState::Post later;
            later.push = false;
            later.sendTime = rig.harness.clock().nowMs() + 60'000;
            const QString from = newest == u"ann" ? rig.ann : rig.carol;
            const auto message = rig.chat.postMessage(from, id, newest, later);
            QVERIFY(message);
            stored.append(*message);
            rig.chat.markRead(rig.ann, id);
            if (from != rig.ann)
                expected = from;
        }
        stored += rig.postQuietly(rig.bob, group ? id : rig.ann, 3);
        QVERIFY(rig.store(stored, id));
        QCOMPARE(rig.chat.unread(rig.ann, id), 3);
        QVERIFY(rig.reconnect());
        QVERIFY(rig.runUntil([&] { return rig.badge(id) == u"3"; }));

        const int mark = int(rig.server.requests().size());
        // The entry's reports are out once it is ready.
        QVERIFY(rig.openChat(id));
        rig.settle();
        const QList<RecordedRequest> reads = rig.requestsSince(mark, FakeChatState::readPath);
        QCOMPARE(reads.size(), 1);
        QCOMPARE(reads.first().json.toObject().value(u"fromUser").toString(), expected);
        QCOMPARE(rig.chat.unread(rig.ann, id), 0);

        QVERIFY(rig.router().pop());
        QVERIFY(rig.runUntil([&] { return !rig.chatPage(); }));
        QVERIFY(rig.reconnect());
        rig.settle();
        QCOMPARE(rig.badge(id), u"space"_s);
        QCOMPARE(rig.storedUnread(id), 0);
        rig.stop();
    }

    // Ann's group chat is open while her socket is down and 300 messages
    // come; the server's list, still behind, names the 150th as the last.
    // The reconnect's catch-up stores the newest page first, and the open
    // chat reads it and reports the group read (the server counts nothing
    // unread); Ann opens Bob's chat while the catch-up still stores older
    // pages. Those are older than what the chat reported read: they count
    // nothing, and the group's row shows no badge, as the server's count says.
    void messagesOlderThanTheReadReportCountNothing()
    {
        OpenChatRig rig;
        QVERIFY(rig.befriendBob());
        const QString group = rig.chat.addGroup(u"Team"_s, rig.ann, {rig.ann, rig.bob, rig.carol});
        QVERIFY(!group.isEmpty());
        QVERIFY(rig.startBound(OpenChatRig::kWidth));
        QVERIFY(rig.store(rig.postQuietly(rig.bob, group, 30, u"old "_s), group));
        rig.chat.markRead(rig.ann, group);
        QVERIFY(rig.openChat(group));
        LiveChatSyncService* sync = rig.sync();
        QVERIFY(sync);
        const int passes = sync->passesEnded();

        const QString path = FakeChatState::messageListPath.toString();
        rig.server.holdNext(path);
        for (int connection : rig.session.connectionsOf(rig.ann))
            QVERIFY(rig.server.ws().drop(connection));
        const QList<FakeChatState::Message> missed =
            rig.postQuietly(rig.bob, group, 300, u"missed "_s);
        rig.chat.setListView([&](const QString&, QJsonArray list) {
            for (qsizetype i = 0; i < list.size(); ++i) {
                QJsonObject row = list.at(i).toObject();
                if (row.value(u"id").toVariant().toString() == group)
                    row.insert(u"lastSendTime"_s, missed.at(149).sendTime);
                list.replace(i, row);
            }
            return list;
        });
        // The catch-up's newest page; its next one is held until the chat
        // has reported what the first brought.
        QVERIFY(rig.runUntil([&] { return rig.server.heldCount() == 1; }));
        rig.server.holdNext(path);
        QCOMPARE(rig.server.releaseHeld(), 1);
        Message newest;
        newest.conversationId = group;
        newest.serverId = missed.constLast().id;
        QVERIFY(rig.runUntil([&] {
            return rig.server.heldCount() == 1 && rig.messages().reportedRead(newest);
        }));
        QCOMPARE(rig.chat.unread(rig.ann, group), 0);

        QVERIFY(rig.router().pop());
        QVERIFY(rig.runUntil([&] { return !rig.chatPage(); }));
        QVERIFY(rig.openChat(rig.bob));
        QCOMPARE(rig.server.releaseHeld(), 1);
        QVERIFY(rig.runUntil([&] {
            return sync->passesEnded() > passes && sync->catchUpsRunning() == 0;
        }));
        rig.settle();
        QCOMPARE(rig.storedUnread(group), 0);
        QCOMPARE(rig.badge(group), u"space"_s);
        rig.stop();
    }
};

QTEST_MAIN(TestOpenChatUnread)
#include "tst_open_chat_unread.moc"
