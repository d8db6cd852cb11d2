// What people wrote, on the real main window: the words of a recall leave
// every screen, typed text is shown, kept and copied as it was typed, and a
// message's controls cannot turn its bubble around.

#include "main_window_rig.h"
#include "qml_harness.h"
#include "task_probe.h"

#include "core/platform/window_context.h"
#include "data/repo/conversation_repository.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;
using namespace Qt::StringLiterals;

namespace {

// Turns of the window's loop a check waits for what must show: bounded, so
// that what never shows fails at once with its own words.
constexpr int kShowTurns = 20000;

const QString kRecallLine = u"Message recalled"_s;

struct Shown {
    bool system = false;
    QString text;
};

void collectBubbles(QQuickItem* item, QList<QQuickItem*>& into)
{
    if (!item || !shownHere(item))
        return;
    if (item->objectName() == u"messageBubble") {
        into.append(item);
        return;
    }
    for (QQuickItem* child : item->childItems())
        collectBubbles(child, into);
}

// The rows the chat shows, top to bottom.
QList<Shown> shownRows(const MainWindowRig& rig)
{
    QList<QQuickItem*> bubbles;
    collectBubbles(rig.chatList(), bubbles);
    std::sort(bubbles.begin(), bubbles.end(), [](QQuickItem* a, QQuickItem* b) {
        return a->mapToScene(QPointF(0, 0)).y() < b->mapToScene(QPointF(0, 0)).y();
    });
    QList<Shown> rows;
    for (QQuickItem* b : std::as_const(bubbles)) {
        const bool system = b->property("kind").toInt() == 1;
        rows.append({system, b->property(system ? "systemText" : "messageText").toString()});
    }
    return rows;
}

QQuickItem* bubbleWithText(const MainWindowRig& rig, const QString& text)
{
    QList<QQuickItem*> bubbles;
    collectBubbles(rig.chatList(), bubbles);
    for (QQuickItem* b : std::as_const(bubbles)) {
        if (b->property("kind").toInt() == 0 && b->property("messageText").toString() == text)
            return b;
    }
    return nullptr;
}

// The first shown item of that name under root.
QQuickItem* shownItem(QQuickItem* root, const QString& name)
{
    if (!root || !root->isVisible())
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = shownItem(child, name))
            return found;
    }
    return nullptr;
}

bool anyRowShows(const MainWindowRig& rig, const QString& words)
{
    const QList<Shown> rows = shownRows(rig);
    return std::any_of(rows.begin(), rows.end(),
                       [&](const Shown& row) { return row.text.contains(words); });
}

// The conversation's tile in the wide window's list column.
QString previewOf(const MainWindowRig& rig, const QString& conversationId)
{
    QQuickItem* tile = findItem(rig.window(), u"conversationTile_"_s + conversationId);
    return tile ? tile->property("prefix").toString() + tile->property("preview").toString()
                : QString();
}

void click(QQuickItem* item, Qt::MouseButton button = Qt::LeftButton)
{
    const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(item->window(), button, Qt::NoModifier, at.toPoint());
}

// Chooses the entry of the message's menu, as a click does.
bool chooseFromMenu(MainWindowRig& rig, QQuickItem* bubble, const QString& label)
{
    click(bubble, Qt::RightButton);
    QQuickItem* entry = nullptr;
    if (!rig.runUntil([&] {
            for (int i = 0;; ++i) {
                QQuickItem* e = findItem(rig.window(), u"appMenuItem%1"_s.arg(i));
                if (!e || !e->isVisible())
                    return false;
                if (e->property("modelData").toString() == label) {
                    entry = e;
                    return true;
                }
            }
        }))
        return false;
    click(entry);
    return true;
}

// Ann types the text into her open chat and sends it.
bool typeAndSend(MainWindowRig& rig, const QString& text)
{
    QQuickItem* field = shownItem(rig.chatPage(), u"chatInputField"_s);
    if (!field)
        return false;
    field->setProperty("text", text);
    QQuickItem* send = nullptr;
    if (!rig.runUntil([&] {
            send = shownItem(rig.chatPage(), u"chatSendButton"_s);
            return send && send->isEnabled();
        }))
        return false;
    click(send);
    return true;
}

// Ann's list as the server writes it again (a pull, a reconnect).
bool syncList(MainWindowRig& rig)
{
    auto sync =
        TaskProbe(rig.main->container().read(conversationRepositoryProvider).syncFromServer());
    return rig.runUntil([&] { return sync.done(); }) && sync.succeeded();
}

} // namespace

class TestChatWords : public QObject {
    Q_OBJECT

private slots:
    // However a recall reaches the window (Bob's while the chat is open, a
    // recall that happened while Ann was away, Ann's own from the menu),
    // the chat shows the recall line, the list's preview turns into it at
    // once, and a list written again from the server keeps it: the words
    // are nowhere on screen.
    void recalledWordsStayNowhere_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("theirs, chat open") << u"open"_s;
        QTest::newRow("theirs, while away") << u"away"_s;
        QTest::newRow("mine, from the menu") << u"mine"_s;
    }
    void recalledWordsStayNowhere()
    {
        QFETCH(QString, way);
        const QString words = u"This one will be recalled"_s;
        MainWindowRig rig;
        rig.addPeople();
        rig.desktop = true;
        QVERIFY(rig.chat.addFriends(rig.ann, rig.bob));
        QVERIFY(rig.chat.openConversation(rig.ann, rig.bob));
        FakeChatState::Post before;
        before.sendTime = rig.harness.clock().nowMs() - 60'000;
        QVERIFY(rig.chat.postMessage(rig.bob, rig.ann, u"Earlier words"_s, before));
        if (way == u"away") {
            FakeChatState::Post quiet;
            quiet.push = false;
            const auto gone = rig.chat.postMessage(rig.bob, rig.ann, words, quiet);
            QVERIFY(gone);
            QVERIFY(rig.chat.recall(gone->id));
        }
        QVERIFY(rig.startBound(1200));
        QVERIFY(rig.openChat(rig.bob));

        if (way == u"open") {
            const auto sent = rig.chat.postMessage(rig.bob, rig.ann, words);
            QVERIFY(sent);
            QVERIFY(rig.runUntil([&] { return bubbleWithText(rig, words) != nullptr; }));
            QVERIFY(rig.runUntil([&] { return previewOf(rig, rig.bob) == words; }));
            QVERIFY(rig.chat.recall(sent->id));
        } else if (way == u"mine") {
            QVERIFY(typeAndSend(rig, words));
            QQuickItem* bubble = nullptr;
            QVERIFY(rig.runUntil([&] {
                bubble = bubbleWithText(rig, words);
                return bubble && bubble->property("status").toInt() == 0 &&
                       previewOf(rig, rig.bob) == words;
            }));
            rig.settle();
            QVERIFY(chooseFromMenu(rig, bubble, u"Recall"_s));
        }

        QVERIFY2(rig.runUntil([&] {
                     const QList<Shown> rows = shownRows(rig);
                     return !rows.isEmpty() && rows.last().system &&
                            rows.last().text == kRecallLine && !anyRowShows(rig, words) &&
                            previewOf(rig, rig.bob) == kRecallLine;
                 }, kShowTurns),
                 qPrintable(previewOf(rig, rig.bob) + u" | "_s +
                            (shownRows(rig).isEmpty() ? QString() : shownRows(rig).last().text)));
        rig.saveShot(u"chat-recalled-"_s + way + u"-1200"_s);
        QVERIFY(syncList(rig));
        rig.settle();
        QCOMPARE(previewOf(rig, rig.bob), kRecallLine);
        QVERIFY(!anyRowShows(rig, words));
    }

    // What Ann types is what is sent, stored, shown in both windows' rows
    // and list, copied and quoted: "<" and "&" are text, never markup.
    void typedTextStaysAsTyped()
    {
        const QString typed = u"x<b>y</b>z <a href=\"q\">w</a> 1<2 & 3>2 &amp;"_s;
        MainWindowRig rig;
        rig.addPeople();
        rig.desktop = true;
        QVERIFY(rig.chat.addFriends(rig.ann, rig.bob));
        QVERIFY(rig.chat.openConversation(rig.ann, rig.bob));
        QVERIFY(rig.startBound(1200));
        QVERIFY(rig.openChat(rig.bob));

        QVERIFY(typeAndSend(rig, typed));
        QVERIFY(rig.runUntil([&] {
            return !rig.chat.messages().isEmpty() && rig.chat.messages().last().content == typed;
        }));
        QVERIFY2(rig.runUntil([&] {
            QQuickItem* mine = bubbleWithText(rig, typed);
            return mine && mine->property("status").toInt() == 0 && previewOf(rig, rig.bob) == typed;
        }, kShowTurns), qPrintable(previewOf(rig, rig.bob)));

        // Bob answers with the same characters; Ann's window shows them as
        // he typed them, copies them and quotes them.
        const QString answer = u"<i>"_s + typed + u"</i>"_s;
        QVERIFY(rig.chat.postMessage(rig.bob, rig.ann, answer));
        QQuickItem* theirs = nullptr;
        QVERIFY(rig.runUntil([&] {
            theirs = bubbleWithText(rig, answer);
            return theirs && previewOf(rig, rig.bob) == answer;
        }, kShowTurns));
        rig.settle();
        rig.saveShot(u"chat-typed-text-1200"_s);
        QGuiApplication::clipboard()->clear();
        QVERIFY(chooseFromMenu(rig, theirs, u"Copy"_s));
        QVERIFY(rig.runUntil([&] { return QGuiApplication::clipboard()->text() == answer; }));
        rig.settle();
        QVERIFY(chooseFromMenu(rig, theirs, u"Quote"_s));
        QQuickItem* quote = nullptr;
        QVERIFY(rig.runUntil([&] {
            quote = shownItem(rig.chatPage(), u"chatQuoteText"_s);
            return quote != nullptr;
        }));
        QCOMPARE(quote->property("text").toString(), u"Bob："_s + answer);
    }

    // A right-to-left override and control characters inside a message show
    // where they stand, as visible stand-ins, and the words after them keep
    // their order; a line in a right-to-left script reads in its own
    // direction, isolated from the rest of the bubble.
    void controlsShowInTheirPlace()
    {
        MainWindowRig rig;
        rig.addPeople();
        rig.desktop = true;
        QVERIFY(rig.chat.addFriends(rig.ann, rig.bob));
        QVERIFY(rig.chat.openConversation(rig.ann, rig.bob));
        QVERIFY(rig.startBound(1200));
        QVERIFY(rig.openChat(rig.bob));

        const QString sent = u"pay \u202Eto bob\u0007 now\r\nשלום abc"_s;
        const QString shown = u"pay \uFFFDto bob\uFFFD now\n\u200F\u2068שלום abc\u2069"_s;
        QVERIFY(rig.chat.postMessage(rig.bob, rig.ann, sent));
        QVERIFY(rig.runUntil([&] { return bubbleWithText(rig, shown) != nullptr; }, kShowTurns));
        rig.settle();
        rig.saveShot(u"chat-controls-1200"_s);
        QCOMPARE(previewOf(rig, rig.bob), u"pay to bob now שלום abc"_s);
    }
};

QTEST_MAIN(TestChatWords)
#include "tst_chat_words.moc"
