// The whole way two users go, end to end: two real clients, each with its
// own folders, preferences and secrets, and the fake server between them,
// driven only through their windows.

#include "journey_driver.h"

#include "fresh_home.h"

#include "features/chat_input/chat_input_model.h"
#include "features/chat_input/voice_record_controller.h"

#include <QElapsedTimer>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;
using namespace tessaro::test::journey;
using namespace Qt::StringLiterals;

namespace {

QStringList textsOf(const QList<ShownRow>& rows)
{
    QStringList texts;
    for (const ShownRow& row : rows)
        texts.append(row.system ? u"[system] "_s + row.text : row.type + u": "_s + row.text);
    return texts;
}

QStringList typesOf(const QList<ShownRow>& rows)
{
    QStringList types;
    for (const ShownRow& row : rows)
        types.append(row.system ? u"system"_s : row.type);
    return types;
}

// The server's conversation between two users as the texts each row shows.
QStringList serverTexts(const Journey& j, const QString& a, const QString& b)
{
    QStringList texts;
    for (const FakeChatState::Message& m : j.net.chat.messages()) {
        if (m.isGroup || m.undone)
            continue;
        if ((m.fromUserId == a && m.toContactId == b) || (m.fromUserId == b && m.toContactId == a))
            texts.append(m.type == u"text" ? m.content : m.type);
    }
    return texts;
}

// The same for what a window shows, recalls left out.
QStringList shownTexts(const Seat& seat)
{
    QStringList texts;
    for (const ShownRow& row : seat.rows()) {
        if (!row.system)
            texts.append(row.type == u"text" ? row.text : row.type);
    }
    return texts;
}

// The world both users live in: Carol is a friend of both, the three share
// the group "Trio", and each list has some history. Ann keeps a sticker and
// a picture in her album.
struct World {
    Journey j;
    Seat& ann = j.add(u"ann"_s, u"Ann"_s);
    Seat& bob = j.add(u"bob"_s, u"Bob"_s);
    QString annId = ann.client->userId;
    QString bobId = bob.client->userId;
    QString carolId = j.net.sessions.addUser(u"carol"_s, u"pw"_s, u"Carol"_s);
    QString group;

    bool setUp(const QString& folder)
    {
        if (!j.startServer())
            return false;
        FakeChatState& chat = j.net.chat;
        chat.addFriends(annId, bobId);
        chat.addFriends(annId, carolId);
        chat.addFriends(bobId, carolId);
        group = chat.addGroup(u"Trio"_s, annId, {bobId, carolId});
        const qint64 now = j.net.serverClock->nowMs();
        struct Line {
            QString from, to, text;
            int minutesAgo;
        };
        const Line lines[] = {
            {bobId, annId, u"Are we still on for Friday?"_s, 90},
            {annId, bobId, u"Yes, see you there."_s, 88},
            {carolId, group, u"Who brings the cake?"_s, 40},
            {carolId, bobId, u"Did you get my parcel?"_s, 20},
        };
        for (const Line& line : lines) {
            FakeChatState::Post post;
            post.sendTime = now - qint64(line.minutesAgo) * 60'000;
            if (!chat.postMessage(line.from, line.to, line.text, post))
                return false;
        }
        chat.markRead(annId, bobId);
        chat.markRead(bobId, annId);
        j.net.server.setReply(u"/files/sun.png"_s,
                              FakeReply::raw(200, pngOf(QColor(0xFF, 0xB3, 0x00)), "image/png"));
        j.profile.addSticker(annId, j.net.server.url(u"/files/sun.png"_s).toString(), u"sun"_s);
        ann.album.pictures = {pictureIn(folder, u"harbour.png"_s, QColor(0x2E, 0x86, 0xC1))};
        return true;
    }

    // Both windows open on stored sessions, each on its chat with the other.
    bool inTheirChats()
    {
        return j.open(ann, true) && j.open(bob, true) && j.onHome(ann) && j.onHome(bob) &&
               j.openConversation(ann, bobId) && j.openConversation(bob, annId);
    }
};

} // namespace

class JourneyTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FreshHome> home_;

private slots:
    void init()
    {
        home_ = std::make_unique<FreshHome>();
        QVERIFY(home_->isValid());
    }

    // Sign in, talk in every kind of message, quote, mention, recall, lose
    // the network for a while, sign out.
    void twoUsersFromSignInToSignOut()
    {
        QElapsedTimer took;
        took.start();
        World w;
        Journey& j = w.j;
        Seat& ann = w.ann;
        Seat& bob = w.bob;
        QVERIFY(w.setUp(home_->dir.path()));

        // -- Ann signs in by password. Bob's wide window shows a QR code that
        // his phone confirms on the server; Ann's session is untouched by it.
        // Bob then narrows his window to the phone layout for the rest.
        QVERIFY(j.open(ann, false));
        bob.desktop = true;
        QVERIFY(j.open(bob, false, 1200));
        QVERIFY(j.signInByPassword(ann, u"ann"_s, u"pw"_s));
        QVERIFY(j.signInByQr(bob, u"bob"_s));
        QCOMPARE(bob.container().read(sessionStoreProvider).state().user->id, w.bobId);
        QCOMPARE(ann.container().read(sessionStoreProvider).state().user->id, w.annId);
        bob.saveShot(u"home-after-qr"_s);
        bob.window()->resize(500, 800);
        QVERIFY(j.until([&] { return bob.tileOrder().size() >= 3; }));
        QCOMPARE(bob.tileOrder().first(), w.carolId);
        QCOMPARE(bob.badgeOf(w.annId), QString());
        bob.saveShot(u"list-before"_s);

        // -- Ann opens her chat with Bob from her list and sends a text, a
        // picture, a sticker and a voice message.
        QVERIFY(j.openConversation(ann, w.bobId));
        QVERIFY(j.until([&] { return ann.rowsWithText(u"Yes, see you there."_s) == 1; }));
        QVERIFY(j.sendText(ann, u"Hello Bob"_s));
        QVERIFY(j.until([&] { return j.sentBy(w.annId, w.bobId).size() == 2; }));

        j.send.setHoldingReplies(true);
        QVERIFY(ann.tap(ann.onPage(u"chatMoreButton"_s)));
        QVERIFY(j.until([&] { return ann.onPage(u"moreTile_album"_s) != nullptr; }));
        QVERIFY(ann.tap(ann.onPage(u"moreTile_album"_s)));
        QVERIFY(j.until([&] {
            QQuickItem* percent = ann.onPage(u"messageUploadPercent"_s);
            return percent && percent->property("text").toString().endsWith(u'%');
        }));
        ann.saveShot(u"upload-progress"_s);
        j.send.setHoldingReplies(false);
        QVERIFY(j.until([&] {
            j.net.server.releaseHeld();
            return !ann.onPage(u"messageUploadPercent"_s) && j.sentBy(w.annId, w.bobId).size() == 3;
        }));

        QVERIFY(ann.tap(ann.onPage(u"chatEmojiButton"_s)));
        QVERIFY(j.until([&] { return ann.shown(u"emojiTab_-2"_s) != nullptr; }));
        QVERIFY(ann.tap(u"emojiTab_-2"_s));
        QVERIFY(j.until([&] {
            QQuickItem* tile = ann.shown(u"stickerTile"_s);
            QQuickItem* picture = tile ? findItem(tile, u"stickerPicture"_s) : nullptr;
            return picture && picture->isVisible();
        }));
        QVERIFY(ann.tap(u"stickerTile"_s));
        QVERIFY(j.until([&] { return j.sentBy(w.annId, w.bobId).size() == 4; }));

        QVERIFY(ann.tap(ann.onPage(u"chatVoiceToggle"_s)));
        QQuickItem* hold = nullptr;
        QVERIFY(j.until([&] { return (hold = ann.onPage(u"chatHoldToTalk"_s)) != nullptr; }));
        j.pass(500);
        const QPoint holdAt =
            hold->mapToScene(QPointF(hold->width() / 2, hold->height() / 2)).toPoint();
        QTest::mousePress(ann.window(), Qt::LeftButton, Qt::NoModifier, holdAt);
        auto* input = qobject_cast<ChatInputModel*>(
            ann.onPage(u"chatInput"_s)->property("model").value<QObject*>());
        QVERIFY(input);
        QVERIFY(j.until([&] { return input->voice()->recording(); }));
        const qint64 recordingFrom = ann.client->harness.clock().nowMs();
        // The levels come in real time from the test tone.
        QVERIFY(Journey::stillUntil([&] {
            const QVariantList levels = input->voice()->levelList();
            return levels.last().toDouble() > 0 && levels.at(levels.size() - 8).toDouble() > 0;
        }));
        ann.saveShot(u"voice-recording"_s);
        ann.client->harness.clock().setNowMs(recordingFrom + 2500);
        ann.client->harness.scheduler().advance(0);
        QTest::mouseRelease(ann.window(), Qt::LeftButton, Qt::NoModifier, holdAt);
        QVERIFY(j.until([&] { return j.sentBy(w.annId, w.bobId).size() == 5; }));
        const QStringList sentTypes{u"text"_s, u"image"_s, u"emoji"_s, u"voice"_s};
        QVERIFY(j.until([&] {
            const QList<ShownRow> rows = ann.rows();
            return rows.size() >= 4 && typesOf(rows.mid(rows.size() - 4)) == sentTypes &&
                   std::all_of(rows.end() - 4, rows.end(), [](const ShownRow& r) { return r.status == 0; });
        }));
        ann.saveShot(u"chat-sent"_s);

        // -- Bob's list moves the chat to the top with the count; the chat
        // shows all four in order.
        QVERIFY2(j.until([&] { return bob.tileOrder().value(0) == w.annId && bob.badgeOf(w.annId) == u"4"; }),
                 qPrintable(bob.tileOrder().join(u',') + u" badge "_s + bob.badgeOf(w.annId)));
        bob.saveShot(u"list-badge"_s);
        QVERIFY(j.openConversation(bob, w.annId));
        QVERIFY2(j.until([&] {
            const QList<ShownRow> rows = bob.rows();
            return rows.size() >= 4 && typesOf(rows.mid(rows.size() - 4)) == sentTypes;
        }), qPrintable(textsOf(bob.rows()).join(u" | ")));
        const QList<ShownRow> bobRows = bob.rows();
        QCOMPARE(bobRows.at(bobRows.size() - 4).text, u"Hello Bob"_s);
        QCOMPARE(bob.rowsWithText(u"Hello Bob"_s), 1);
        bob.saveShot(u"chat-received"_s);

        // -- Bob answers with a quote.
        QVERIFY(bob.rightClick(bob.bubbleWithText(u"Hello Bob"_s)));
        QVERIFY(j.until([&] { return bob.menuShown(); }));
        QVERIFY(bob.chooseMenu(u"Quote"_s));
        QVERIFY(j.until([&] { return bob.onPage(u"chatQuoteBar"_s) != nullptr; }));
        QVERIFY(j.sendText(bob, u"Hi Ann!"_s));
        QVERIFY(j.until([&] {
            for (const ShownRow& row : ann.rows()) {
                if (row.text == u"Hi Ann!" && row.quote.contains(u"Hello Bob"))
                    return true;
            }
            return false;
        }));
        ann.saveShot(u"chat-quoted"_s);

        // -- ...and mentions Ann in the group they share.
        QVERIFY(j.backToList(bob));
        QVERIFY(j.openConversation(bob, w.group));
        QVERIFY(bob.tapField());
        QVERIFY(j.until([&] { return bob.onPage(u"chatMentionButton"_s) != nullptr; }));
        QVERIFY(bob.tap(bob.onPage(u"chatMentionButton"_s)));
        QVERIFY(j.until([&] { return bob.shown(u"memberPickerRow_"_s + w.annId) != nullptr; }));
        QVERIFY(bob.tap(u"memberPickerRow_"_s + w.annId));
        QVERIFY(bob.tap(findItem(bob.shown(u"memberPicker"_s), u"pickerComplete"_s)));
        QVERIFY(j.until([&] { return !bob.shown(u"memberPicker"_s); }));
        QVERIFY(j.sendText(bob, u"the cake is yours"_s));
        QVERIFY(j.until([&] { return j.sentBy(w.bobId, w.group).size() == 1; }));
        QCOMPARE(j.sentBy(w.bobId, w.group).first().at, QStringList{w.annId});
        QVERIFY(j.backToList(ann));
        QVERIFY2(j.until([&] {
            return ann.tileOrder().value(0) == w.group &&
                   ann.previewOf(w.group).contains(u"the cake is yours") &&
                   ann.tile(w.group)->property("prefix").toString() != QString();
        }), qPrintable(ann.previewOf(w.group)));
        ann.saveShot(u"list-mentioned"_s);

        // -- Ann recalls a message she just sent; Bob sees the recall line.
        QVERIFY(j.backToList(bob));
        QVERIFY(j.openConversation(bob, w.annId));
        QVERIFY(j.openConversation(ann, w.bobId));
        QVERIFY(j.sendText(ann, u"wrong chat, sorry"_s));
        QVERIFY(j.until([&] { return bob.rowsWithText(u"wrong chat, sorry"_s) == 1; }));
        // Her own row is drawn by her window's next layout, which Bob's copy
        // can come before on a busy machine: she clicks the bubble she sees.
        QVERIFY(j.until([&] { return ann.bubbleWithText(u"wrong chat, sorry"_s) != nullptr; }));
        QVERIFY2(ann.rightClick(ann.bubbleWithText(u"wrong chat, sorry"_s)),
                 qPrintable(textsOf(ann.rows()).join(u" | ")));
        QVERIFY(j.until([&] { return ann.menuShown(); }));
        QVERIFY(ann.chooseMenu(u"Recall"_s));
        QVERIFY2(j.until([&] {
            const QList<ShownRow> rows = bob.rows();
            return bob.rowsWithText(u"wrong chat, sorry"_s) == 0 && !rows.isEmpty() &&
                   rows.last().system && !rows.last().text.isEmpty();
        }), qPrintable(textsOf(bob.rows()).join(u" | ")));
        QVERIFY(j.until([&] { return ann.rowsWithText(u"wrong chat, sorry"_s) == 0; }));
        bob.saveShot(u"chat-recalled"_s);

        // -- Bob's socket is cut while Ann sends three more; back online,
        // he has each once, in order, with the count on his list.
        QVERIFY(j.backToList(bob));
        j.pass(1000);
        QCOMPARE(j.net.chat.unread(w.bobId, w.annId), 0);
        QCOMPARE(bob.badgeOf(w.annId), QString());
        // Opening the chat once more clears that count, so the one below
        // counts only what comes while Bob is away.
        QVERIFY(j.openConversation(bob, w.annId));
        QVERIFY(j.backToList(bob));
        QVERIFY(j.until([&] { return bob.badgeOf(w.annId).isEmpty(); }));
        j.pass(1000);
        j.frozen.insert(&bob);
        for (const int connection : j.net.sessions.connectionsOf(w.bobId))
            QVERIFY(j.net.server.ws().drop(connection));
        QVERIFY(j.until([&] { return j.net.sessions.connectionsOf(w.bobId).isEmpty(); }));
        const QStringList three{u"one"_s, u"two"_s, u"three"_s};
        // Typing each takes Ann a moment after the one before went out.
        for (const QString& text : three) {
            j.pass(1500);
            const qsizetype before = j.sentBy(w.annId, w.bobId).size();
            QVERIFY(j.sendText(ann, text));
            QVERIFY(j.until([&] { return j.sentBy(w.annId, w.bobId).size() > before; }));
        }
        QVERIFY(j.until([&] { return ann.rows().size() >= 3 && shownTexts(ann).mid(shownTexts(ann).size() - 3) == three; }));
        QVERIFY(j.until([&] { return j.sentBy(w.annId, w.bobId).size() == 9; }));
        QCOMPARE(bob.badgeOf(w.annId), QString());
        j.frozen.remove(&bob);
        QVERIFY2(j.until([&] { return bob.badgeOf(w.annId) == u"3" && !j.net.sessions.connectionsOf(w.bobId).isEmpty(); }),
                 qPrintable(bob.badgeOf(w.annId)));
        bob.saveShot(u"list-caught-up"_s);
        QVERIFY(j.openConversation(bob, w.annId));
        QVERIFY2(j.until([&] { return shownTexts(bob).mid(shownTexts(bob).size() - 3) == three; }),
                 qPrintable(shownTexts(bob).join(u" | ")));
        for (const QString& text : three)
            QCOMPARE(bob.rowsWithText(text), 1);

        // -- Both sign out and the login page shows.
        QVERIFY(j.backToList(ann));
        QVERIFY(j.backToList(bob));
        QVERIFY(j.signOut(ann));
        QVERIFY(j.signOut(bob));
        ann.saveShot(u"signed-out"_s);
        QVERIFY(!ann.client->harness.secrets().values.contains(u"authToken"_s));
        QVERIFY(!bob.client->harness.secrets().values.contains(u"authToken"_s));
        qInfo("the journey took %lld ms", took.elapsed());
    }

    // The network and the server misbehave on the way: a send while the
    // server is down, a frame that comes twice, a server restart. Nothing
    // is lost and nothing doubled, on either screen or on the server.
    void nothingLostNothingDoubled()
    {
        World w;
        Journey& j = w.j;
        Seat& ann = w.ann;
        Seat& bob = w.bob;
        QVERIFY(w.setUp(home_->dir.path()));
        QVERIFY(w.inTheirChats());
        FakeMessagingServer& server = j.net.server;
        const auto allOffline = [&] {
            return j.net.sessions.connectionsOf(w.annId).isEmpty() &&
                   j.net.sessions.connectionsOf(w.bobId).isEmpty();
        };
        const auto bothOnline = [&] {
            return !j.net.sessions.connectionsOf(w.annId).isEmpty() &&
                   !j.net.sessions.connectionsOf(w.bobId).isEmpty();
        };
        const auto copiesOnServer = [&](const QString& text) {
            return int(std::count_if(j.net.chat.messages().begin(), j.net.chat.messages().end(),
                                     [&](const FakeChatState::Message& m) { return m.content == text; }));
        };

        // -- A send while the server is down: the failed mark, a resend
        // once it is back, one copy.
        const QString whileDown = u"sent while the server was down"_s;
        QVERIFY(server.setRefusing(true));
        server.ws().dropAll();
        QVERIFY(j.until(allOffline));
        QVERIFY(j.sendText(ann, whileDown));
        QQuickItem* failed = nullptr;
        QVERIFY(j.until([&] {
            QQuickItem* bubble = ann.bubbleWithText(whileDown);
            failed = bubble ? shownUnder(bubble, u"messageFailed"_s) : nullptr;
            return failed != nullptr;
        }));
        ann.saveShot(u"send-failed"_s);
        QCOMPARE(copiesOnServer(whileDown), 0);
        QVERIFY(server.setRefusing(false));
        QVERIFY(j.until(bothOnline));
        QVERIFY(ann.tap(failed));
        QVERIFY(j.until([&] {
            QQuickItem* bubble = ann.bubbleWithText(whileDown);
            return bubble && bubble->property("status").toInt() == 0 &&
                   bob.rowsWithText(whileDown) == 1;
        }));
        QCOMPARE(copiesOnServer(whileDown), 1);
        QCOMPARE(ann.rowsWithText(whileDown), 1);

        // -- The same frame twice: one row.
        const QString once = u"said once"_s;
        QVERIFY(j.sendText(ann, once));
        QVERIFY(j.until([&] { return bob.rowsWithText(once) == 1; }));
        const QList<int> bobConnections = j.net.sessions.connectionsOf(w.bobId);
        QVERIFY(!bobConnections.isEmpty());
        const int connection = bobConnections.constLast();
        const QStringList sent = server.ws().sent(connection);
        int frame = -1;
        for (int i = 0; i < sent.size(); ++i) {
            if (sent.at(i).contains(once))
                frame = i;
        }
        QVERIFY(frame >= 0);
        QVERIFY(server.ws().replay(connection, frame));
        QVERIFY(j.until([&] { return server.ws().sent(connection).size() > sent.size(); }));
        j.pass(2000);
        QCOMPARE(bob.rowsWithText(once), 1);

        // -- The server restarts while both users' other devices write:
        // both clients come back and catch up.
        QVERIFY(server.setRefusing(true));
        server.ws().dropAll();
        QVERIFY(j.until(allOffline));
        FakeChatState::Post quiet;
        quiet.push = false;
        QVERIFY(j.net.chat.postMessage(w.bobId, w.annId, u"from Bob's phone"_s, quiet));
        QVERIFY(j.net.chat.postMessage(w.annId, w.bobId, u"from Ann's tablet"_s, quiet));
        j.pass(3000);
        QVERIFY(server.setRefusing(false));
        QVERIFY(j.until(bothOnline));
        const QStringList all{whileDown, once, u"from Bob's phone"_s, u"from Ann's tablet"_s};
        QVERIFY2(j.until([&] {
            return std::all_of(all.begin(), all.end(), [&](const QString& text) {
                return ann.rowsWithText(text) == 1 && bob.rowsWithText(text) == 1;
            });
        }), qPrintable(shownTexts(ann).join(u" | ") + u" // "_s + shownTexts(bob).join(u" | ")));
        j.pass(2000);
        for (const QString& text : all) {
            QCOMPARE(ann.rowsWithText(text), 1);
            QCOMPARE(bob.rowsWithText(text), 1);
            QCOMPARE(copiesOnServer(text), 1);
        }
        bob.saveShot(u"caught-up-after-restart"_s);
        // The two came within one second of the server's clock: the
        // server's order (its ids) must hold, not the order of the page.
        const QStringList expected = serverTexts(j, w.annId, w.bobId);
        QCOMPARE(shownTexts(bob).mid(shownTexts(bob).size() - 4), expected.mid(expected.size() - 4));
    }

    // Ann forwards Carol's message into her chat with Bob and into the group
    // the three share: Bob's window gets it in both chats, sent by Ann, and
    // Ann's window shows it in both of hers.
    void aForwardArrivesInEveryChosenChat()
    {
        World w;
        Journey& j = w.j;
        Seat& ann = w.ann;
        Seat& bob = w.bob;
        QVERIFY(w.setUp(home_->dir.path()));
        const QString words = u"Photos from Saturday are up"_s;
        FakeChatState::Post earlier;
        earlier.sendTime = j.net.serverClock->nowMs() - 5 * 60'000;
        QVERIFY(j.net.chat.postMessage(w.carolId, w.annId, words, earlier));
        QVERIFY(j.open(ann, true) && j.open(bob, true) && j.onHome(ann) && j.onHome(bob));
        QVERIFY(j.openConversation(ann, w.carolId));
        QVERIFY(j.until([&] { return ann.bubbleWithText(words) != nullptr; }));

        QVERIFY(ann.rightClick(ann.bubbleWithText(words)));
        QVERIFY(j.until([&] { return ann.menuShown(); }));
        QVERIFY(ann.chooseMenu(u"Forward"_s));
        const auto row = [&](const QString& label) -> QQuickItem* {
            for (QQuickItem* item : shownInOrder(ann.window()->contentItem(), u"forwardPickerRow"_s)) {
                if (item->property("label").toString().startsWith(label))
                    return item;
            }
            return nullptr;
        };
        QVERIFY(j.until([&] { return row(u"Bob"_s) && row(u"Trio"_s); }));
        j.pass(500);
        QVERIFY(ann.tap(row(u"Bob"_s)));
        QVERIFY(ann.tap(row(u"Trio"_s)));
        ann.saveShot(u"forward-picked"_s);
        QVERIFY(ann.tap(findItem(ann.shown(u"forwardPicker"_s), u"forwardPickerComplete"_s)));

        QVERIFY(j.until([&] {
            return j.sentBy(w.annId, w.bobId).size() == 2 && j.sentBy(w.annId, w.group).size() == 1;
        }));
        QCOMPARE(j.sentBy(w.annId, w.bobId).last().content, words);
        QCOMPARE(j.sentBy(w.annId, w.group).last().content, words);
        QVERIFY2(j.until([&] {
            return bob.previewOf(w.annId).contains(words) && bob.previewOf(w.group).contains(words);
        }), qPrintable(bob.previewOf(w.annId) + u" | "_s + bob.previewOf(w.group)));
        bob.saveShot(u"list-forwarded"_s);
        for (const QString& chat : {w.annId, w.group}) {
            QVERIFY(j.openConversation(bob, chat));
            QVERIFY2(j.until([&] { return bob.rowsWithText(words) == 1; }),
                     qPrintable(textsOf(bob.rows()).join(u" | ")));
            bob.saveShot(u"chat-forwarded-"_s + (chat == w.group ? u"group"_s : u"ann"_s));
            QVERIFY(j.backToList(bob));
        }
        QVERIFY(j.backToList(ann));
        QVERIFY(j.until([&] {
            return ann.previewOf(w.bobId).contains(words) && ann.previewOf(w.group).contains(words);
        }));
        QVERIFY(!ann.toasts.contains(u"No data"_s));
    }
};

QTEST_MAIN(JourneyTest)
#include "tst_journey.moc"
