#include "main_window_rig.h"
#include "dropped_replies.h"
#include "core/platform/window_context.h"
#include "core/router/app_router.h"
#include "data/repo/conversation_repository.h"
#include "data/repo/message_repository.h"
#include "data/repo/message_sender.h"
#include "features/chat/chat_items_model.h"
#include "features/chat/chat_view_model.h"
#include "qml_harness.h"
#include "task_probe.h"

#include <QQuickItem>
#include <QQuickWindow>
#include "fake_chat_call_entry.h"
#include "png_fixture.h"
#include "shown_items.h"

#include "core/store/cleared_chats_store.h"
#include "core/store/session_store.h"
#include "core/ui/notice_bus.h"
#include "core/ws/ws_service.h"
#include "features/chat/chat_call_entry.h"
#include "data/repo/chat_background_repository.h"
#include "data/repo/conversation_repository.h"
#include "log_capture.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QJsonDocument>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;
using namespace Qt::StringLiterals;

namespace {

const Translate keys = [](const QString& key, const TranslateParams&) { return key; };

QString textOf(const QJsonValue& value)
{
    return value.isString() ? value.toString() : QString::number(value.toInteger());
}

// Clicks an item of the window at its centre with the given button.
void click(QQuickItem* item, Qt::MouseButton button = Qt::LeftButton)
{
    const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(item->window(), button, Qt::NoModifier, at.toPoint());
}

// Chooses a button of a menu or a dialog, as its click does.
void choose(QQuickItem* button)
{
    QVERIFY(button);
    QMetaObject::invokeMethod(button, "clicked");
}

QStringList menuLabels(QQuickWindow* window)
{
    QStringList labels;
    for (int i = 0;; ++i) {
        QQuickItem* entry = findItem(window, QStringLiteral("appMenuItem%1").arg(i));
        if (!entry || !entry->isVisible())
            break;
        labels.append(entry->property("modelData").toString());
    }
    return labels;
}

// The shown bubble whose text is that (or whose system line is, for a recall).
QQuickItem* bubbleOf(QQuickItem* root, const QString& text)
{
    for (QQuickItem* child : root->childItems()) {
        if (!shownHere(child))
            continue;
        if (child->objectName() == u"messageBubble" &&
            child->property("messageText").toString() == text)
            return child;
        if (QQuickItem* found = bubbleOf(child, text))
            return found;
    }
    return nullptr;
}

// Ann's chat with Bob in the desktop frame, the call side replaced by
// calls: a click on the bar's call icon.
bool clickCallInBobsChat(MainWindowRig& rig, FakeChatCallEntry& calls)
{
    rig.desktop = true;
    rig.windowSetup = [&calls](WindowContext& w) {
        w.container().overrideInstance(chatCallEntryProvider, static_cast<ChatCallEntry&>(calls));
    };
    QQuickItem* call = nullptr;
    if (!rig.chat.addFriends(rig.ann, rig.bob) || !rig.chat.openConversation(rig.ann, rig.bob) ||
        !rig.startBound(1200) || !rig.openChat(rig.bob) || !rig.runUntil([&] {
            call = findItem(rig.chatPage(), QStringLiteral("chatNavCall"));
            return call && call->isVisible();
        }))
        return false;
    click(call);
    return true;
}

// The forward picker's shown row of that label.
QQuickItem* forwardRow(QQuickItem* root, const QString& label)
{
    for (QQuickItem* child : root->childItems()) {
        if (child->objectName() == u"forwardPickerRow" && child->isVisible() &&
            child->property("label").toString() == label)
            return child;
        if (QQuickItem* found = forwardRow(child, label))
            return found;
    }
    return nullptr;
}

int rowOf(ChatViewModel* model, const QString& text)
{
    const QList<ChatRow>& rows = model->items()->rows();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (!rows.at(i).divider && rows.at(i).message.content == text)
            return int(i);
    }
    return -1;
}

// Backgrounds set by the test; nothing is picked or written.
struct FixedBackgrounds final : ChatBackgroundRepository {
    QHash<QString, ChatBackground> stored;
    [[nodiscard]] ChatBackground load(const QString& id) const override { return stored.value(id); }
    QCoro::Task<std::optional<ChatBackground>> pickImage(QString) override { co_return std::nullopt; }
    QCoro::Task<> remove(QString id) override
    {
        stored.remove(id);
        raiseRevision();
        co_return;
    }
    QCoro::Task<> clearAll() override { co_return; }
    void set(const QString& id, ChatBackground background)
    {
        stored.insert(id, std::move(background));
        raiseRevision();
    }
};

// Bob's chat open in Ann's window, its list showing: the server holds
// `posted` of Bob's messages, Ann's store the newest `stored` of them.
bool openWithOlderOnServer(MainWindowRig& rig, int posted, int stored)
{
    rig.addPeople();
    return rig.chat.addFriends(rig.ann, rig.bob) && rig.chat.openConversation(rig.ann, rig.bob) &&
           rig.startBound() &&
           rig.store(rig.postQuietly(rig.bob, rig.ann, posted).mid(posted - stored), rig.bob) &&
           rig.openChat(rig.bob) &&
           rig.runUntil([&] { return rig.chatList()->property("count").toInt() > 0; });
}

// What is wrong with the tail of a shown bubble in the grab, as
// "<text> (own|other): <what>"; empty when it is right. A tail is its
// bubble's colour (green for one's own, white for the other side's) and
// points away from the bubble, on the side of the sender's avatar: two
// pixels in from its edge against the bubble, a quarter down, lie inside
// such a tail and outside one turned the other way.
QString wrongTail(const QImage& shot, QQuickItem* bubble)
{
    QQuickItem* tail = shownItem(bubble, QStringLiteral("messageTail"));
    const bool mine = bubble->property("mine").toBool();
    const QString row = QStringLiteral("%1 (%2): ").arg(bubble->property("messageText").toString(),
                                                        mine ? u"own" : u"other");
    if (!tail)
        return row + u"no tail"_s;
    const QRectF box = tail->mapRectToScene(QRectF(0, 0, tail->width(), tail->height()));
    const double middle = bubble->mapToScene(QPointF(bubble->width() / 2, 0)).x();
    if (mine != (box.center().x() > middle))
        return row + u"the tail is on the wrong side"_s;
    const QPointF at(mine ? box.left() + 2 : box.right() - 2, box.top() + box.height() / 4);
    const QColor seen = shot.pixelColor((at * shot.devicePixelRatio()).toPoint());
    const QColor want = mine ? QColor(0x95, 0xEC, 0x69) : QColor(Qt::white);
    const auto near = [](int a, int b) { return qAbs(a - b) <= 10; };
    if (!near(seen.red(), want.red()) || !near(seen.green(), want.green()) ||
        !near(seen.blue(), want.blue()))
        return row + QStringLiteral("%1 beside the bubble, not %2").arg(seen.name(), want.name());
    return {};
}

// One text bubble in a window 750 wide (one rpx is one pixel), shown or
// hidden, own or the other side's, with a tail or without from the start.
const char* const kOneBubble = R"QML(
import QtQuick
import Tessaro
Window {
    width: 750; height: 200; visible: true; color: "#FFEDEDED"
    property alias bubble: bubble
    MessageBubble {
        id: bubble
        y: 20
        messageType: "text"
        messageText: "n10"
        senderName: "Bob"
    }
}
)QML";

} // namespace

class TestChatPage : public QObject {
    Q_OBJECT

private slots:
    // Nothing stored: the first server page, then one read report per unread
    // sender, newest sender first, each after the other.
    void anEmptyStoreLoadsThePageThenReportsEachSender()
    {
        MainWindowRig rig;
        rig.addPeople();
        const QString group =
            rig.chat.addGroup(QStringLiteral("Team"), rig.ann, {rig.ann, rig.bob, rig.carol});
        QVERIFY(rig.startBound());
        rig.postQuietly(rig.bob, group, 1, QStringLiteral("from bob "));
        rig.postQuietly(rig.carol, group, 1, QStringLiteral("from carol "));
        const int mark = int(rig.server.requests().size());

        QVERIFY(rig.openChat(group));
        QVERIFY(rig.runUntil([&] {
            return rig.requestsSince(mark, FakeChatState::readPath).size() == 2;
        }));
        const QList<RecordedRequest> pages = rig.requestsSince(mark, FakeChatState::messageListPath);
        QCOMPARE(pages.size(), 1);
        const QJsonObject body = pages.first().json.toObject();
        QCOMPARE(textOf(body.value(u"page")), QStringLiteral("1"));
        QCOMPARE(body.value(u"last_id").toString(), QString());
        QCOMPARE(textOf(body.value(u"limit")), QStringLiteral("20"));
        QCOMPARE(body.value(u"toContactId").toString(), group);
        QCOMPARE(textOf(body.value(u"is_group")), QStringLiteral("1"));

        const QList<RecordedRequest> reads = rig.requestsSince(mark, FakeChatState::readPath);
        QVERIFY(pages.first().index < reads.first().index);
        QCOMPARE(reads.at(0).json.toObject().value(u"fromUser").toString(), rig.carol);
        QCOMPARE(reads.at(1).json.toObject().value(u"fromUser").toString(), rig.bob);

        ChatViewModel* model = rig.chatModel();
        QCOMPARE(model->historyPage(), 2);
        QCOMPARE(model->limit(), 40);
        QVERIFY(model->noMoreHistory());
        QCOMPARE(rig.chat.unread(rig.ann, group), 0);
    }

    // A hundred stored messages page 20 at a time from the store; the scroll
    // after the store's last page asks the server, with the running page and
    // the oldest message's id. (A scroll that raised the limit over a store
    // holding exactly as many brought no row, and a list at its top then
    // never moved again to ask the server.)
    void storedMessagesPageBeforeTheServer()
    {
        MainWindowRig rig;
        rig.addPeople();
        QVERIFY(rig.chat.addFriends(rig.ann, rig.bob));
        QVERIFY(rig.chat.openConversation(rig.ann, rig.bob));
        QVERIFY(rig.startBound());
        int connectionChanges = 0;
        const QObject watch; // gone before the count: the window's close changes the status
        QObject::connect(&rig.main->container().read(wsServiceProvider), &WsService::statusChanged,
                         &watch, [&connectionChanges] { ++connectionChanges; });
        const QList<FakeChatState::Message> posted = rig.postQuietly(rig.bob, rig.ann, 100);
        QVERIFY(rig.store(posted, rig.bob));
        const int mark = int(rig.server.requests().size());

        QVERIFY(rig.openChat(rig.bob));
        ChatViewModel* model = rig.chatModel();
        QAbstractItemModelTester tester(model->items(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(model->items(), &QAbstractItemModel::modelReset);
        // The entry refreshed the newest page.
        QCOMPARE(rig.requestsSince(mark, FakeChatState::messageListPath).size(), 1);
        for (int limit = 40; limit <= 100; limit += 20) {
            rig.scrollToTop();
            QVERIFY(rig.runUntil([&] { return model->limit() == limit && !model->loadingHistory(); }));
            QVERIFY(rig.runUntil([&] { return rig.chatList()->property("count").toInt() > 0; }));
        }
        // The store has no more: the next scroll asks the server.
        QCOMPARE(rig.requestsSince(mark, FakeChatState::messageListPath).size(), 1);
        rig.scrollToTop();
        QVERIFY(rig.runUntil([&] { return model->noMoreHistory() && !model->loadingHistory(); }));
        const QList<RecordedRequest> pages = rig.requestsSince(mark, FakeChatState::messageListPath);
        QCOMPARE(pages.size(), 2);
        const QJsonObject body = pages.last().json.toObject();
        QCOMPARE(textOf(body.value(u"page")), QStringLiteral("1"));
        QCOMPARE(body.value(u"last_id").toString(), posted.first().msgId);
        QVERIFY(model->noMoreHistory());
        QCOMPARE(resets.size(), 0);
        // All hundred on screen with their dividers, newest at row 0.
        QCOMPARE(model->items()->rows().first().message.content, QStringLiteral("m100"));
        // The connection held throughout: no reconnect caught up on its own
        // and paged the chat behind the scrolls' backs.
        QCOMPARE(connectionChanges, 0);
    }

    // A page of history whose reply went without any answer frees the next
    // scroll: it asks for the same page again and shows it.
    void aHistoryPageThatBrokeOffFreesTheNextScroll()
    {
        MainWindowRig rig;
        rig.addPeople();
        QVERIFY(rig.chat.addFriends(rig.ann, rig.bob));
        QVERIFY(rig.chat.openConversation(rig.ann, rig.bob));
        QVERIFY(rig.startBound());
        rig.postQuietly(rig.bob, rig.ann, 45);
        QVERIFY(rig.openChat(rig.bob));
        ChatViewModel* model = rig.chatModel();
        const int page = model->historyPage();
        const QString path = FakeChatState::messageListPath.toString();
        rig.server.holdNext(path);
        rig.scrollToTop();
        QVERIFY(rig.runUntil([&] { return rig.server.heldCount() == 1; }));
        QVERIFY(model->loadingHistory());
        QCOMPARE(dropRepliesTo(rig.main->container(), path), 1);
        QVERIFY(rig.runUntil([&] { return !model->loadingHistory(); }));
        QCOMPARE(model->historyPage(), page);

        QQuickItem* list = rig.chatList();
        list->setProperty("contentY", list->property("originY").toDouble() + 400);
        rig.scrollToTop();
        QVERIFY(rig.runUntil([&] { return model->historyPage() == page + 1; }));
        QVERIFY(rig.runUntil([&] { return !model->loadingHistory(); }));
        QCOMPARE(model->limit(), 60);
    }

    // Scrolling up asks the server page by page and stops after a short page.
    void serverPagesStopAfterAShortPage()
    {
        MainWindowRig rig;
        rig.addPeople();
        QVERIFY(rig.chat.addFriends(rig.ann, rig.bob));
        QVERIFY(rig.chat.openConversation(rig.ann, rig.bob));
        QVERIFY(rig.startBound());
        const QList<FakeChatState::Message> posted = rig.postQuietly(rig.bob, rig.ann, 45);
        const int mark = int(rig.server.requests().size());
        QVERIFY(rig.openChat(rig.bob));
        ChatViewModel* model = rig.chatModel();
        QCOMPARE(model->limit(), 40);
        for (int page = 2; page <= 3; ++page) {
            rig.scrollToTop();
            QVERIFY(rig.runUntil([&] { return model->historyPage() == page + 1; }));
            QVERIFY(rig.runUntil([&] { return !model->loadingHistory(); }));
        }
        QVERIFY(model->noMoreHistory());
        rig.scrollToTop();
        QVERIFY(rig.runUntil([&] { return !model->loadingHistory(); }));
        const QList<RecordedRequest> pages = rig.requestsSince(mark, FakeChatState::messageListPath);
        QStringList seen;
        for (const RecordedRequest& r : pages)
            seen.append(textOf(r.json.toObject().value(u"page")) + QStringLiteral(":") +
                        r.json.toObject().value(u"last_id").toString());
        QCOMPARE(seen, (QStringList{QStringLiteral("1:"),
                                    QStringLiteral("2:") + posted.at(25).msgId,
                                    QStringLiteral("3:") + posted.at(5).msgId}));
        QVERIFY(rig.runUntil([&] { return rig.chatList()->property("count").toInt() > 45; }));
        // The oldest message carries the closing divider.
        QVERIFY(model->items()->rows().last().divider);
    }

    void anIncomingFrameGoesInPlace_data()
    {
        QTest::addColumn<double>("offset");
        QTest::addColumn<int>("counted");
        QTest::newRow("newest-end") << 0.0 << 0;
        QTest::newRow("60px-away") << 60.0 << 0;
        QTest::newRow("61px-away") << 61.0 << 1;
    }
    // A pushed message becomes one inserted row; the rows on screen stay
    // where they are, and the pill counts it only when the user reads older
    // messages more than 60 px away from the newest end.
    void anIncomingFrameGoesInPlace()
    {
        QFETCH(double, offset);
        QFETCH(int, counted);
        MainWindowRig rig;
        rig.addPeople();
        QVERIFY(rig.startWithStoredChat(rig.bob, 20));
        QVERIFY(rig.openChat(rig.bob));
        ChatViewModel* model = rig.chatModel();
        QQuickItem* list = rig.chatList();
        QVERIFY(rig.runUntil([&] { return list->property("count").toInt() >= 20; }));
        rig.scrollToOffset(offset);
        QCOMPARE(model->property("listOffset").toDouble(), offset);
        QSignalSpy resets(model->items(), &QAbstractItemModel::modelReset);
        QSignalSpy inserts(model->items(), &QAbstractItemModel::rowsInserted);
        const QString seenKey = model->items()->rows().at(3).key;

        QVERIFY(rig.chat.postMessage(rig.bob, rig.ann, QStringLiteral("fresh")));
        QVERIFY(rig.runUntil([&] { return rowOf(model, QStringLiteral("fresh")) == 0; }));
        QVERIFY(rig.runUntil([&] {
            return !rig.requestsSince(0, FakeChatState::readPath).isEmpty() &&
                   model->items()->rows().at(0).message.isRead == 1;
        }));
        QCOMPARE(resets.size(), 0);
        QCOMPARE(inserts.size(), 1);
        QCOMPARE(model->items()->rows().at(4).key, seenKey);
        QCOMPARE(model->newMessageCount(), counted);
        QCOMPARE(findItem(rig.chatPage(), QStringLiteral("chatNewMessagePill"))->isVisible(),
                 counted > 0);
    }

    void recallWindowEdge_data()
    {
        // Against the recall window of the server's chat block.
        QTest::addColumn<qint64>("beforeEnd");
        QTest::addColumn<bool>("offered");
        QTest::newRow("window-minus-1ms") << qint64(1) << true;
        QTest::newRow("at-the-window") << qint64(0) << false;
    }
    void recallWindowEdge()
    {
        QFETCH(qint64, beforeEnd);
        QFETCH(bool, offered);
        MainWindowRig rig;
        rig.addPeople();
        QVERIFY(rig.chat.addFriends(rig.ann, rig.bob));
        QVERIFY(rig.chat.openConversation(rig.ann, rig.bob));
        QVERIFY(rig.startBound());
        FakeChatState::Post post;
        post.push = false;
        const qint64 sent = rig.harness.clock().nowMs();
        post.sendTime = sent;
        const auto mine = rig.chat.postMessage(rig.ann, rig.bob, QStringLiteral("mine"), post);
        QVERIFY(mine);
        QVERIFY(rig.store({*mine}, rig.bob));
        QVERIFY(rig.openChat(rig.bob));
        ChatViewModel* model = rig.chatModel();
        QVERIFY(rig.runUntil([&] { return rowOf(model, QStringLiteral("mine")) >= 0; }));
        // The menu is worked out when it opens, at this moment.
        const qint64 stored =
            model->items()->rows().at(rowOf(model, QStringLiteral("mine"))).message.sendTime;
        QVERIFY(qAbs(stored - sent) < 1000);
        const qint64 window =
            rig.main->container().read(sessionStoreProvider).state().config.chatInfo.redoTime * 1000;
        QVERIFY(window > 0);
        rig.harness.clock().setNowMs(stored + window - beforeEnd);
        QStringList values;
        for (const QVariant& entry : model->actionsOf(rowOf(model, QStringLiteral("mine"))))
            values.append(entry.toMap().value(QStringLiteral("value")).toString());
        QCOMPARE(values.contains(QStringLiteral("undo")), offered);
        QCOMPARE(values.mid(offered ? 1 : 0),
                 (QStringList{"copy", "forward", "quote", "delete"}));
    }

    // One's own recalled message offers its re-edit while its recall window
    // is open. A delivery after the window closed, patched into the rows
    // rather than built whole, finds that offer gone: the rows kept as they
    // were are looked at for closed windows first.
    void aRecallWindowThatClosedIsSeenByTheNextDelivery()
    {
        MainWindowRig rig;
        rig.addPeople();
        QVERIFY(rig.chat.addFriends(rig.ann, rig.bob));
        QVERIFY(rig.chat.openConversation(rig.ann, rig.bob));
        QVERIFY(rig.startBound());
        FakeChatState::Post post;
        post.push = false;
        const auto theirs = rig.chat.postMessage(rig.bob, rig.ann, QStringLiteral("theirs"), post);
        const auto mine = rig.chat.postMessage(rig.ann, rig.bob, QStringLiteral("mine"), post);
        QVERIFY(theirs && mine);
        QVERIFY(rig.store({*theirs, *mine}, rig.bob));
        QVERIFY(rig.openChat(rig.bob));
        ChatViewModel* model = rig.chatModel();
        QVERIFY(rig.runUntil([&] { return rowOf(model, QStringLiteral("mine")) >= 0; }));

        QVERIFY(rig.chat.recall(mine->id));
        const auto recalledRow = [&]() -> const ChatRow* {
            const int row = rowOf(model, QStringLiteral("mine"));
            return row >= 0 && model->items()->rows().at(row).kind == BubbleKind::System
                       ? &model->items()->rows().at(row)
                       : nullptr;
        };
        QVERIFY(rig.runUntil([&] { return recalledRow() != nullptr; }));
        QVERIFY(recalledRow()->canReedit);

        const qint64 window =
            rig.main->container().read(sessionStoreProvider).state().config.chatInfo.redoTime * 1000;
        rig.harness.clock().setNowMs(recalledRow()->message.sendTime + window);
        QSignalSpy resets(model->items(), &QAbstractItemModel::modelReset);
        QVERIFY(rig.chat.postMessage(rig.bob, rig.ann, QStringLiteral("fresh")));
        QVERIFY(rig.runUntil([&] { return rowOf(model, QStringLiteral("fresh")) == 0; }));
        QVERIFY(recalledRow());
        QVERIFY(!recalledRow()->canReedit);
        QCOMPARE(resets.size(), 0);
    }

    // The desktop menu of a message, opened with the right button in the
    // real window: exactly the entries the message allows, and each choice
    // does its work. The expected body names the message's server id as %id,
    // its message id as %msg and Carol as %carol.
    void eachMenuChoiceDoesItsWork_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("menu");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("quote");
        QTest::addColumn<QString>("afterwards");
        const QStringList mine{"Recall", "Copy", "Forward", "Quote", "Delete"};
        const QStringList theirs{"Copy", "Forward", "Quote"};
        QTest::newRow("recall") << "mine" << mine << "Recall" << "/enterprise/im/undoMessage"
                                << R"({"id":%id,"msg_id":"%msg"})" << "" << "" << "recalled";
        QTest::newRow("copy") << "theirs" << theirs << "Copy" << "" << "" << "theirs" << ""
                              << "kept";
        QTest::newRow("forward") << "theirs" << theirs << "Forward"
                                 << "/enterprise/im/forwardMessage"
                                 << R"({"msg_id":"%msg","user_ids":["%carol"]})" << "" << ""
                                 << "kept";
        QTest::newRow("quote") << "theirs" << theirs << "Quote" << "" << "" << "" << "Bob：theirs"
                               << "kept";
        QTest::newRow("delete") << "mine" << mine << "Delete" << "/enterprise/im/delMessage"
                                << R"({"id":%id,"msg_id":"%msg"})" << "" << "" << "gone";
    }
    void eachMenuChoiceDoesItsWork()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, menu);
        QFETCH(QString, choice);
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(QString, clipboard);
        QFETCH(QString, quote);
        QFETCH(QString, afterwards);
        MainWindowRig rig;
        rig.addPeople();
        rig.desktop = true;
        QVERIFY(rig.chat.addFriends(rig.ann, rig.bob));
        QVERIFY(rig.chat.addFriends(rig.ann, rig.carol));
        QVERIFY(rig.chat.openConversation(rig.ann, rig.bob));
        rig.server.setReply(QStringLiteral("/enterprise/im/delMessage"), FakeReply::ok());
        rig.server.setReply(QStringLiteral("/enterprise/im/forwardMessage"), FakeReply::ok());
        QVERIFY(rig.startBound(1200));
        FakeChatState::Post post;
        post.push = false;
        post.sendTime = rig.harness.clock().nowMs();
        const auto theirs = rig.chat.postMessage(rig.bob, rig.ann, QStringLiteral("theirs"), post);
        const auto mine = rig.chat.postMessage(rig.ann, rig.bob, QStringLiteral("mine"), post);
        QVERIFY(theirs && mine);
        QVERIFY(rig.store({*theirs, *mine}, rig.bob));
        QGuiApplication::clipboard()->clear();
        QVERIFY(rig.openChat(rig.bob));
        const FakeChatState::Message& target = text == u"mine" ? *mine : *theirs;

        QQuickItem* bubble = nullptr;
        QVERIFY(rig.runUntil([&] { return (bubble = bubbleOf(rig.chatList(), text)) != nullptr; }));
        rig.settle();
        click(bubble, Qt::RightButton);
        QVERIFY(rig.runUntil([&] { return !menuLabels(rig.window()).isEmpty(); }));
        QCOMPARE(menuLabels(rig.window()), menu);
        if (choice == u"Recall")
            rig.saveShot(QStringLiteral("chat-message-menu-1200"));
        const int mark = int(rig.server.requests().size());
        click(findItem(rig.window(), QStringLiteral("appMenuItem%1").arg(menu.indexOf(choice))));

        if (choice == u"Forward") {
            QQuickItem* sheet = nullptr;
            QVERIFY(rig.runUntil([&] {
                sheet = findItem(rig.window(), QStringLiteral("forwardPicker"));
                return sheet && sheet->isVisible() && forwardRow(sheet, QStringLiteral("Carol"));
            }));
            rig.settle();
            click(forwardRow(sheet, QStringLiteral("Carol")));
            rig.settle();
            click(findItem(sheet, QStringLiteral("forwardPickerComplete")));
        } else if (choice == u"Delete") {
            QQuickItem* confirm = nullptr;
            QVERIFY(rig.runUntil([&] {
                confirm = findItem(rig.window(), QStringLiteral("dialogAction1"));
                return confirm && confirm->isVisible();
            }));
            choose(confirm);
        }

        if (!path.isEmpty()) {
            QVERIFY(rig.runUntil([&] { return !rig.requestsSince(mark, path).isEmpty(); }));
            const QString expected = QString(body)
                                         .replace(u"%id"_s, QString::number(target.id))
                                         .replace(u"%msg"_s, target.msgId)
                                         .replace(u"%carol"_s, rig.carol);
            QCOMPARE(rig.requestsSince(mark, path).first().jsonObject(),
                     QJsonDocument::fromJson(expected.toUtf8()).object());
        }
        ChatViewModel* model = rig.chatModel();
        if (afterwards == u"recalled") {
            QVERIFY(rig.runUntil([&] {
                const int row = rowOf(model, text);
                return row >= 0 && model->items()->rows().at(row).message.isUndo != 0;
            }));
        } else if (afterwards == u"gone") {
            QVERIFY(rig.runUntil([&] { return rowOf(model, text) < 0; }));
        }
        rig.settle();
        if (afterwards == u"kept")
            QVERIFY(rowOf(model, text) >= 0);
        QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
        QQuickItem* quoteBar = findItem(rig.chatPage(), QStringLiteral("chatQuoteBar"));
        QCOMPARE(quoteBar && quoteBar->isVisible(), !quote.isEmpty());
        if (!quote.isEmpty()) {
            QCOMPARE(findItem(quoteBar, QStringLiteral("chatQuoteText"))->property("text").toString(),
                     quote);
        }
        // Nothing else reached the server's message paths.
        for (const QString& other : {u"/enterprise/im/undoMessage"_s, u"/enterprise/im/delMessage"_s,
                                     u"/enterprise/im/forwardMessage"_s}) {
            if (other != path)
                QVERIFY2(rig.requestsSince(mark, other).isEmpty(), qPrintable(other));
        }
    }

    // A send that fails shows the red mark; a tap sends it once more under
    // its first client id, and the row becomes sent.
    void aFailedSendResendsOnce()
    {
        MainWindowRig rig;
        rig.addPeople();
        QVERIFY(rig.chat.addFriends(rig.ann, rig.bob));
        QVERIFY(rig.chat.openConversation(rig.ann, rig.bob));
        QVERIFY(rig.startBound());
        QVERIFY(rig.openChat(rig.bob));
        ChatViewModel* model = rig.chatModel();
        rig.send.setEchoing(false);
        rig.send.setDroppingReplies(true);
        MessageSender& sender = rig.main->container().read(messageSenderProvider);
        const std::optional<Conversation> conversation = [&] {
            auto probe = TaskProbe(rig.main->container().read(conversationRepositoryProvider).find(rig.bob));
            rig.runUntil([&] { return probe.done(); });
            return probe.value();
        }();
        QVERIFY(conversation);
        UserInfo ann;
        ann.id = rig.ann;
        auto sending = TaskProbe(sender.sendText(*conversation, ann, QStringLiteral("hello"), {}, std::nullopt, keys));
        QVERIFY(rig.runUntil([&] { return sending.done(); }));
        QVERIFY(rig.runUntil([&] {
            const int row = rowOf(model, QStringLiteral("hello"));
            return row >= 0 && model->items()->rows().at(row).status == BubbleStatus::Failed;
        }));
        QQuickItem* failed = nullptr;
        QVERIFY(rig.runUntil([&] {
            failed = findItem(rig.chatList(), QStringLiteral("messageFailed"));
            return failed && failed->isVisible();
        }));
        rig.saveShot(QStringLiteral("chat-failed"));
        rig.send.setDroppingReplies(false);
        const int mark = int(rig.server.requests().size());
        click(failed);
        QVERIFY(rig.runUntil([&] {
            const int row = rowOf(model, QStringLiteral("hello"));
            return row >= 0 && model->items()->rows().at(row).status == BubbleStatus::None;
        }));
        const QList<RecordedRequest> sends = rig.requestsSince(mark, FakeSendState::sendPath);
        QCOMPARE(sends.size(), 1);
        const QList<RecordedRequest> first = rig.requestsSince(0, FakeSendState::sendPath);
        QCOMPARE(sends.first().json.toObject().value(u"id"), first.first().json.toObject().value(u"id"));
    }

    // Clearing asks nothing of the server; the cleared messages stay away
    // when the next window refreshes the chat from the server.
    void clearingHistoryStaysLocalAndHolds()
    {
        MainWindowRig rig;
        rig.addPeople();
        QVERIFY(rig.chat.addFriends(rig.ann, rig.bob));
        QVERIFY(rig.chat.openConversation(rig.ann, rig.bob));
        QVERIFY(rig.startBound());
        QVERIFY(rig.store(rig.postQuietly(rig.bob, rig.ann, 5), rig.bob));
        QVERIFY(rig.openChat(rig.bob));
        ChatViewModel* model = rig.chatModel();
        QVERIFY(rig.runUntil([&] { return !model->items()->rows().isEmpty(); }));
        const int mark = int(rig.server.requests().size());
        model->clearHistory();
        QQuickItem* confirm = nullptr;
        QVERIFY(rig.runUntil([&] {
            confirm = findItem(rig.window(), QStringLiteral("dialogAction1"));
            return confirm && confirm->isVisible();
        }));
        choose(confirm);
        QVERIFY(rig.runUntil([&] { return model->items()->rows().isEmpty(); }));
        QCOMPARE(rig.server.requests().size(), mark);
        rig.stop();

        QVERIFY(rig.startBound());
        QVERIFY(rig.openChat(rig.bob));
        // The entry fetched the newest page again: none of it comes back.
        QVERIFY(rig.runUntil([&] {
            return !rig.requestsSince(mark, FakeChatState::messageListPath).isEmpty();
        }));
        rig.settle();
        QVERIFY(rig.chatModel()->items()->rows().isEmpty());
    }

    void everyKindShows_data()
    {
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<int>("width");
        QTest::newRow("phone-500") << false << 500;
        QTest::newRow("desktop-frame-900") << true << 900;
        QTest::newRow("desktop-frame-1200") << true << 1200;
    }
    // Text with links and markup, an event, recalls, a quote, a picture and an
    // unknown kind, an own failed send, the mention pill and panel: looked at
    // in the grabs; here their texts.
    void everyKindShows()
    {
        QFETCH(bool, desktop);
        QFETCH(int, width);
        MainWindowRig rig;
        rig.addPeople();
        rig.desktop = desktop;
        const QString group =
            rig.chat.addGroup(QStringLiteral("Team"), rig.ann, {rig.ann, rig.bob, rig.carol});
        QVERIFY(rig.startBound(width));
        FakeChatState::Post post;
        post.push = false;
        const auto at = [&](qint64 minutes) {
            post.sendTime = rig.harness.clock().nowMs() - minutes * 60'000;
        };
        QList<FakeChatState::Message> posted;
        const auto add = [&](const QString& from, const QString& type, const QString& content) {
            post.type = type;
            if (auto m = rig.chat.postMessage(from, group, content, post))
                posted.append(*m);
        };
        at(60);
        add(rig.bob, "text", "Morning! The notes are on https://docs.example/notes [!1f600]");
        add(rig.carol, "text", "<img src=http://x.example/p.png> <script>alert(1)</script>");
        at(50);
        add(rig.bob, "event", "Bob renamed the group");
        post.ext = QJsonObject{{"content", "Bob: Morning! The notes are on ..."}};
        add(rig.ann, "text", "Thanks, reading them now");
        post.ext = {};
        post.at = {rig.ann};
        add(rig.carol, "text", "@Ann can you check the build?");
        post.at = {};
        at(40);
        add(rig.bob, "image", "http://127.0.0.1:1/none.png");
        add(rig.carol, "hologram", "?");
        add(rig.carol, "text", "oops, wrong chat");
        add(rig.ann, "text", "I take that back");
        QVERIFY(rig.store(posted, group));
        QVERIFY(rig.chat.recall(posted.at(7).id, QStringLiteral("Carol recalled a message")));
        QVERIFY(rig.chat.recall(posted.at(8).id));
        QVERIFY(rig.openChat(group));
        ChatViewModel* model = rig.chatModel();
        // An own failed send at the newest end.
        rig.send.setEchoing(false);
        rig.send.setDroppingReplies(true);
        auto conversation = TaskProbe(rig.main->container().read(conversationRepositoryProvider).find(group));
        QVERIFY(rig.runUntil([&] { return conversation.done(); }));
        UserInfo ann;
        ann.id = rig.ann;
        auto sending = TaskProbe(rig.main->container().read(messageSenderProvider)
                                     .sendText(*conversation.value(), ann, QStringLiteral("Did this go out?"), {}, std::nullopt, keys));
        QVERIFY(rig.runUntil([&] { return sending.done(); }));
        QVERIFY(rig.runUntil([&] {
            const int row = rowOf(model, QStringLiteral("Did this go out?"));
            return row >= 0 && model->items()->rows().at(row).status == BubbleStatus::Failed;
        }));
        rig.settle();

        QStringList systemLines;
        QStringList placeholders;
        for (const ChatRow& row : model->items()->rows()) {
            if (row.kind == BubbleKind::System)
                systemLines.append(row.systemText);
            if (!row.placeholder.isEmpty())
                placeholders.append(row.placeholder);
        }
        QCOMPARE(systemLines, (QStringList{"Message recalled", "Carol recalled a message",
                                           "Bob renamed the group"}));
        QCOMPARE(placeholders, (QStringList{"Unsupported message", "[Image]"}));
        // Markup someone typed is text, shown as typed: nothing is loaded.
        QVERIFY(bubbleOf(rig.chatList(),
                         QStringLiteral("<img src=http://x.example/p.png> <script>alert(1)</script>")));
        rig.saveShot(QStringLiteral("chat-%1").arg(width));

    }

    void callEntriesAndBusyToasts_data()
    {
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("groupBusy");
        QTest::addColumn<QStringList>("menu");
        QTest::addColumn<QStringList>("toasts");
        QTest::newRow("free line") << false << false << QStringList{"Voice call", "Video call"}
                                   << QStringList{};
        // A one-to-one call: the toast instead of the menu.
        QTest::newRow("in a call") << true << false << QStringList{}
                                   << QStringList{"A call is already in progress"};
        // Only a group call: the menu still opens.
        QTest::newRow("in a group call") << false << true << QStringList{"Voice call", "Video call"}
                                         << QStringList{};
    }
    void callEntriesAndBusyToasts()
    {
        QFETCH(bool, busy);
        QFETCH(bool, groupBusy);
        QFETCH(QStringList, menu);
        QFETCH(QStringList, toasts);
        MainWindowRig rig;
        rig.addPeople();
        FakeChatCallEntry calls;
        calls.busy = busy;
        calls.groupBusy = groupBusy;
        QVERIFY(clickCallInBobsChat(rig, calls));
        rig.settle();
        QCOMPARE(menuLabels(rig.window()), menu);
        if (!menu.isEmpty())
            rig.saveShot(QStringLiteral("chat-call-menu"));
        QCOMPARE(rig.toasts, toasts);
        QVERIFY(calls.started.isEmpty());
    }

    // The phone layout: a message's menu is the dark card over the pressed
    // spot, with the entries the message allows in menu order; a tap outside
    // closes it with nothing done, an entry closes it and does its work.
    void thePhoneMenuCardRunsTheChosenEntry()
    {
        MainWindowRig rig;
        rig.addPeople();
        QVERIFY(rig.chat.addFriends(rig.ann, rig.bob));
        QVERIFY(rig.chat.openConversation(rig.ann, rig.bob));
        QVERIFY(rig.startBound(500));
        QVERIFY(rig.store(rig.postQuietly(rig.bob, rig.ann, 3, QStringLiteral("note ")), rig.bob));
        QGuiApplication::clipboard()->clear();
        QVERIFY(rig.openChat(rig.bob));
        QQuickItem* bubble = nullptr;
        QVERIFY(rig.runUntil([&] { return (bubble = bubbleOf(rig.chatList(), u"note 3"_s)); }));
        rig.settle();
        const QPointF at = bubble->mapToScene(QPointF(bubble->width() / 2, bubble->height() / 2));

        const auto openCard = [&]() -> QQuickItem* {
            QTest::mouseClick(rig.window(), Qt::RightButton, Qt::NoModifier, at.toPoint());
            QQuickItem* box = nullptr;
            rig.runUntil([&] {
                box = findItem(rig.window(), QStringLiteral("messageMenuCardBox"));
                QQuickItem* entry = findItem(rig.window(), QStringLiteral("messageMenuCardEntry0"));
                // Grown to its full size.
                QQuickItem* popup = box && box->parentItem() ? box->parentItem()->parentItem() : nullptr;
                return entry && popup && popup->isVisible() && popup->scale() == 1.0 &&
                       popup->opacity() == 1.0;
            });
            return box;
        };
        QQuickItem* box = openCard();
        QVERIFY(box);
        QVERIFY(menuLabels(rig.window()).isEmpty());
        QStringList labels;
        for (int i = 0;; ++i) {
            QQuickItem* entry = findItem(box, QStringLiteral("messageMenuCardEntry%1").arg(i));
            if (!entry)
                break;
            labels.append(entry->property("label").toString());
        }
        QCOMPARE(labels, (QStringList{"Copy", "Forward", "Quote"}));
        // Three entries: (3 x 112 + 24) x (150 + 24) rpx of a 500 px window,
        // above the pressed spot with room for the tail.
        QCOMPARE(box->width(), 240.0);
        QCOMPARE(box->height(), 116.0);
        const QRectF card = box->mapRectToScene(QRectF(0, 0, box->width(), box->height()));
        QVERIFY(card.bottom() <= at.y() - 26 * 500.0 / 750 + 0.5);
        QVERIFY(card.left() >= 16 * 500.0 / 750 - 0.5);
        rig.saveShot(QStringLiteral("chat-menu-card-500"));

        // Outside the card: closed, nothing done.
        QTest::mouseClick(rig.window(), Qt::LeftButton, Qt::NoModifier, QPoint(250, 780));
        QVERIFY(rig.runUntil([&] { return !box->isVisible(); }));
        rig.settle();
        QVERIFY(QGuiApplication::clipboard()->text().isEmpty());
        QVERIFY(rig.toasts.isEmpty());

        box = openCard();
        QVERIFY(box);
        QQuickItem* copy = findItem(box, QStringLiteral("messageMenuCardEntry0"));
        click(copy);
        QVERIFY(rig.runUntil([&] { return QGuiApplication::clipboard()->text() == u"note 3"; }));
        QVERIFY(rig.runUntil([&] { return !box->isVisible(); }));
        QCOMPARE(rig.toasts, QStringList{"Copy"});
    }

    // A choice of the navigation bar's call menu reaches the call side once,
    // with the peer and the kind of call.
    void aCallChoiceStartsThatCall_data()
    {
        QTest::addColumn<int>("entry");
        QTest::addColumn<int>("type");
        QTest::newRow("voice") << 0 << 0;
        QTest::newRow("video") << 1 << 1;
    }
    void aCallChoiceStartsThatCall()
    {
        QFETCH(int, entry);
        QFETCH(int, type);
        MainWindowRig rig;
        rig.addPeople();
        FakeChatCallEntry calls;
        QVERIFY(clickCallInBobsChat(rig, calls));
        QVERIFY(rig.runUntil([&] { return menuLabels(rig.window()).size() == 2; }));
        click(findItem(rig.window(), QStringLiteral("appMenuItem%1").arg(entry)));
        QVERIFY(rig.runUntil([&] { return !calls.started.isEmpty(); }));
        rig.settle();
        QCOMPARE(calls.started.size(), 1);
        QCOMPARE(calls.started.first().peerId, rig.bob);
        QCOMPARE(calls.started.first().peerName, QStringLiteral("Bob"));
        QCOMPARE(calls.started.first().type, type);
        QVERIFY(menuLabels(rig.window()).isEmpty());
    }

    void theNextWindowAfterAChatWindowIsWhole_data()
    {
        QTest::addColumn<bool>("settled");
        QTest::newRow("chat settled") << true;
        QTest::newRow("chat still opening") << false;
    }
    // Two windows in one process, one after the other: the first shows a
    // chat (a message arriving on its socket as it closes, or the chat still
    // on its way in) and closes; nothing of it reaches the second, which
    // shows its own chat, takes a pushed message and closes whole.
    void theNextWindowAfterAChatWindowIsWhole()
    {
        QFETCH(bool, settled);
        QPointer<ChatViewModel> firstModel;
        {
            MainWindowRig first;
            first.addPeople();
            QVERIFY(first.startWithStoredChat(first.bob, 30));
            if (settled) {
                QVERIFY(first.openChat(first.bob));
                QVERIFY(first.chat.postMessage(first.bob, first.ann, QStringLiteral("late")));
            } else {
                first.router().push(QStringLiteral("/message/chat?id=") + first.bob);
                QVERIFY(first.runUntil([&] { return first.chatModel() != nullptr; }));
            }
            firstModel = first.chatModel();
            first.stop();
        }
        // Gone with its window, not on some later turn of the event loop.
        QVERIFY(firstModel.isNull());
        MainWindowRig second;
        second.addPeople();
        QVERIFY(second.startWithStoredChat(second.carol, 30));
        QVERIFY(second.openChat(second.carol));
        ChatViewModel* model = second.chatModel();
        QVERIFY(second.chat.postMessage(second.carol, second.ann, QStringLiteral("fresh")));
        QVERIFY(second.runUntil([&] { return rowOf(model, QStringLiteral("fresh")) == 0; }));
        second.router().pop();
        QVERIFY(second.runUntil([&] { return second.chatPage() == nullptr; }));
        second.stop();
    }

    // Unknown conversation: the page says so and sends nothing.
    void aRecallChosenAfterTheSendCameBackNamesTheServersCopy_data()
    {
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<int>("width");
        QTest::newRow("desktop-menu-1200") << true << 1200;
        QTest::newRow("phone-card-500") << false << 500;
    }
    // The menu of one's own message opened while its send is still on its
    // way; the server's answer comes while the menu is open, and Recall,
    // chosen then, names the server's copy of the message.
    void aRecallChosenAfterTheSendCameBackNamesTheServersCopy()
    {
        QFETCH(bool, desktop);
        QFETCH(int, width);
        MainWindowRig rig;
        rig.addPeople();
        rig.desktop = desktop;
        QVERIFY(rig.chat.addFriends(rig.ann, rig.bob));
        QVERIFY(rig.chat.openConversation(rig.ann, rig.bob));
        QVERIFY(rig.startBound(width));
        QVERIFY(rig.openChat(rig.bob));
        rig.send.setEchoing(false);
        rig.send.setHoldingReplies(true);
        const QString text = QStringLiteral("on its way");
        QQuickItem* field = findItem(rig.chatPage(), QStringLiteral("chatInputField"));
        QVERIFY(field);
        rig.window()->requestActivate();
        QVERIFY(rig.runUntil([&] { return rig.window()->isActive(); }));
        field->forceActiveFocus();
        for (const QChar c : text)
            QTest::keyClick(rig.window(), c.toLatin1());
        QQuickItem* send = nullptr;
        QVERIFY(rig.runUntil([&] {
            send = shownItem(rig.chatPage(), QStringLiteral("chatSendButton"));
            return send && field->property("text").toString() == text;
        }));
        click(send);
        const auto onServer = [&]() -> std::optional<FakeChatState::Message> {
            for (const FakeChatState::Message& m : rig.chat.messages()) {
                if (m.content == text)
                    return m;
            }
            return std::nullopt;
        };
        ChatViewModel* model = rig.chatModel();
        QQuickItem* bubble = nullptr;
        QVERIFY(rig.runUntil([&] {
            return onServer() && (bubble = bubbleOf(rig.chatList(), text)) != nullptr;
        }));
        rig.settle();
        QVERIFY(!model->items()->rows().at(rowOf(model, text)).message.serverId);

        click(bubble, Qt::RightButton);
        QQuickItem* recall = nullptr;
        QVERIFY(rig.runUntil([&] {
            if (desktop) {
                const int at = int(menuLabels(rig.window()).indexOf(u"Recall"_s));
                recall = at < 0 ? nullptr
                                : findItem(rig.window(), QStringLiteral("appMenuItem%1").arg(at));
                return recall != nullptr;
            }
            for (int i = 0;; ++i) {
                QQuickItem* entry =
                    findItem(rig.window(), QStringLiteral("messageMenuCardEntry%1").arg(i));
                if (!entry || !entry->isVisible())
                    return false;
                if (entry->property("label").toString() == u"Recall") {
                    recall = entry;
                    return true;
                }
            }
        }));
        rig.settle();
        QVERIFY(rig.server.releaseHeld() > 0);
        QVERIFY(rig.runUntil([&] {
            const int row = rowOf(model, text);
            return row >= 0 && model->items()->rows().at(row).message.serverId.has_value();
        }));
        rig.settle();
        const int mark = int(rig.server.requests().size());
        click(recall);
        QVERIFY(rig.runUntil([&] {
            return !rig.requestsSince(mark, FakeChatState::undoPath).isEmpty();
        }));
        QCOMPARE(rig.requestsSince(mark, FakeChatState::undoPath).first().jsonObject(),
                 (QJsonObject{{"id", onServer()->id}, {"msg_id", onServer()->msgId}}));
        QVERIFY(rig.runUntil([&] {
            const int row = rowOf(model, text);
            return row >= 0 && model->items()->rows().at(row).message.isUndo != 0;
        }));
        rig.stop();
    }

    void aMessageReadInTheOpenChatStaysReadAfterLeaving_data()
    {
        QTest::addColumn<bool>("chatShown");
        QTest::addColumn<QString>("badge");
        QTest::newRow("came-while-shown") << true << QString();
        QTest::newRow("came-after-leaving") << false << u"1"_s;
    }
    // A message that comes while its chat is open has been read: once the
    // reader goes back, the list shows no count for it, as the server does.
    // One that comes after leaving counts.
    void aMessageReadInTheOpenChatStaysReadAfterLeaving()
    {
        QFETCH(bool, chatShown);
        QFETCH(QString, badge);
        MainWindowRig rig;
        rig.addPeople();
        QVERIFY(rig.startWithStoredChat(rig.bob, 3));
        QVERIFY(rig.openChat(rig.bob));
        const QString tileName = u"conversationTile_"_s + rig.bob;
        const auto leave = [&] {
            click(findItem(rig.chatPage(), QStringLiteral("chatNavBack")));
            return rig.runUntil([&] { return !rig.chatPage() && rig.inTop(tileName); });
        };
        if (!chatShown)
            QVERIFY(leave());
        // The stored ones were never reported read to the server.
        const int unreadBefore = rig.chat.unread(rig.ann, rig.bob);
        const int mark = int(rig.server.requests().size());
        QVERIFY(rig.chat.postMessage(rig.bob, rig.ann, QStringLiteral("fresh")));
        if (chatShown) {
            QVERIFY(rig.runUntil([&] {
                return rowOf(rig.chatModel(), QStringLiteral("fresh")) == 0 &&
                       !rig.requestsSince(mark, FakeChatState::readPath).isEmpty();
            }));
            rig.settle();
            QVERIFY(leave());
        }
        QQuickItem* tile = nullptr;
        QVERIFY(rig.runUntil([&] {
            tile = rig.inTop(tileName);
            return tile && tile->property("preview").toString().contains(u"fresh");
        }));
        rig.settle();
        const QString shown =
            tile->property("badge").toString() == u"count" ? tile->property("badgeText").toString()
                                                           : QString();
        QCOMPARE(shown, badge);
        QCOMPARE(rig.chat.unread(rig.ann, rig.bob), chatShown ? 0 : unreadBefore + 1);
        rig.stop();
    }

    void anUnknownConversationShowsNoContact()
    {
        MainWindowRig rig;
        rig.addPeople();
        QVERIFY(rig.startBound());
        const int mark = int(rig.server.requests().size());
        rig.router().push(QStringLiteral("/message/chat?id=nobody"));
        QQuickItem* none = nullptr;
        QVERIFY(rig.runUntil([&] {
            none = rig.chatPage() ? findItem(rig.chatPage(), QStringLiteral("chatNoContact")) : nullptr;
            return none && none->isVisible();
        }));
        QCOMPARE(none->property("text").toString(), QStringLiteral("This conversation does not exist"));
        QCOMPARE(findItem(rig.chatPage(), QStringLiteral("chatNavTitle"))->property("text").toString(),
                 QStringLiteral("nobody"));
        rig.settle();
        QVERIFY(rig.requestsSince(mark, FakeChatState::messageListPath).isEmpty());
    }
    // The background picture covers the list area under the messages, with
    // the white veil when asked; a change shows at once, and removing it
    // leaves the page's colour.
    void theBackgroundLiesUnderTheList()
    {
        MainWindowRig rig;
        rig.addPeople();
        FixedBackgrounds backgrounds;
        rig.windowSetup = [&backgrounds](WindowContext& w) {
            w.container().overrideInstance<ChatBackgroundRepository>(
                chatBackgroundRepositoryProvider, backgrounds);
        };
        QVERIFY(rig.startWithStoredChat(rig.bob, 5));
        rig.server.setReply(QStringLiteral("/bg/sea.png"),
                            FakeReply::raw(200, pngOf(QColor(0x2E, 0x86, 0xC1), {300, 600}), "image/png"));
        backgrounds.set(rig.bob, {.filter = true,
                                  .image = rig.server.url(QStringLiteral("/bg/sea.png")).toString()});
        QVERIFY(rig.openChat(rig.bob));
        QQuickItem* picture = findItem(rig.chatPage(), QStringLiteral("chatBackground"));
        QQuickItem* veil = findItem(rig.chatPage(), QStringLiteral("chatBackgroundVeil"));
        QVERIFY(picture && veil);
        QVERIFY(rig.runUntil([&] { return veil->isVisible(); }));
        QCOMPARE(picture->size(), rig.chatList()->size());
        rig.saveShot(QStringLiteral("chat-background-500"));

        backgrounds.set(rig.bob, {.filter = false, .image = backgrounds.stored[rig.bob].image});
        QVERIFY(rig.runUntil([&] { return !veil->isVisible() && picture->isVisible(); }));
        auto removal = TaskProbe(backgrounds.remove(rig.bob));
        QVERIFY(rig.runUntil([&] { return !picture->isVisible(); }));
        rig.stop();
    }
    // The list's limit is raised as soon as a page is in, and its rows reach
    // the list a store round trip later: a scroll at the top in between (the
    // loading row folding away moves the list) is still one page, not two.
    void oneScrollToTheTopLoadsOnePage()
    {
        MainWindowRig rig;
        rig.addPeople();
        QVERIFY(rig.startWithStoredChat(rig.bob, 60));
        QVERIFY(rig.openChat(rig.bob));
        ChatViewModel* model = rig.chatModel();
        QVERIFY(rig.runUntil([&] { return rig.chatList()->property("count").toInt() > 0; }));
        rig.settle();
        const int first = model->limit();
        model->listScrolled(0);
        QVERIFY(rig.runUntil([&] { return model->limit() == first + ChatViewModel::pageStep; }));
        model->listScrolled(0);
        QVERIFY(rig.runUntil([&] { return !model->loadingHistory(); }));
        rig.settle();
        QCOMPARE(model->limit(), first + ChatViewModel::pageStep);
        rig.stop();
    }
    // A page popped from its window loses its layout width on the way out
    // and its list shrinks: the list's top comes within reach of a reader
    // who stopped just short of it, which must not read as a scroll up to
    // older messages: no load starts. (The server holds older ones, the
    // store none.)
    void aPoppedPageLoadsNoHistory()
    {
        MainWindowRig rig;
        QVERIFY(openWithOlderOnServer(rig, 60, 20));
        ChatViewModel* model = rig.chatModel();
        // The reader stops just short of where older messages load.
        QQuickItem* list = rig.chatList();
        list->setProperty("contentY", list->property("originY").toDouble() +
                                          ChatViewModel::loadAheadPx + 10);
        rig.settle();
        QVERIFY(!model->loadingHistory());
        const int mark = int(rig.server.requests().size());
        // Records what the model went through until it goes with its page.
        QSignalSpy loads(model, &ChatViewModel::historyChanged);

        QVERIFY(rig.router().pop());
        QVERIFY(rig.runUntil([&] { return !rig.chatPage(); }));
        rig.settle();
        QCOMPARE(loads.size(), 0);
        QCOMPARE(rig.requestsSince(mark, FakeChatState::messageListPath).size(), 0);
    }
    // A reader who scrolled up near the oldest message: the older page that
    // comes in goes above, and the message they look at stays where it was
    // on the screen, page after page, from the store and from the server
    // (the server holds 40 older than the store's 60).
    void olderPagesComeInAboveTheReader()
    {
        MainWindowRig rig;
        QVERIFY(openWithOlderOnServer(rig, 100, 60));
        ChatViewModel* model = rig.chatModel();
        QQuickItem* list = rig.chatList();
        rig.settle();
        for (int limit = 40; limit <= 100; limit += 20) {
            const double originY = list->property("originY").toDouble();
            list->setProperty("contentY", originY + 120);
            const QPointF middle(list->width() / 2,
                                 list->property("contentY").toDouble() + list->height() / 2);
            int index = -1;
            QMetaObject::invokeMethod(list, "indexAt", Q_RETURN_ARG(int, index),
                                      Q_ARG(qreal, middle.x()), Q_ARG(qreal, middle.y()));
            QVERIFY(index >= 0);
            const QString key = model->items()->rows().at(index).key;
            QQuickItem* item = nullptr;
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item),
                                      Q_ARG(int, index));
            QVERIFY(item);
            const double before = item->mapToScene(QPointF()).y();

            QVERIFY(rig.runUntil([&] { return model->limit() == limit && !model->loadingHistory(); }));
            rig.settle();
            const QList<ChatRow>& rows = model->items()->rows();
            const auto found = std::find_if(rows.cbegin(), rows.cend(),
                                            [&](const ChatRow& r) { return r.key == key; });
            QVERIFY(found != rows.cend());
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item),
                                      Q_ARG(int, int(found - rows.cbegin())));
            QVERIFY(item);
            QCOMPARE(qRound(item->mapToScene(QPointF()).y()), qRound(before));
        }
        rig.stop();
    }
    // A bubble's tail drawn after the bubble was hidden and its row's values
    // changed meanwhile, as a list's pooled row taken for another row is:
    // created hidden, turned to the other side while hidden, or given its
    // tail while hidden. Steps: show, hide, own, other, tail (a tail
    // appears; it starts without one then).
    void aBubbleShownAgainDrawsItsOwnTail_data()
    {
        QTest::addColumn<QStringList>("steps");
        const auto steps = [](const char* list) { return QString::fromLatin1(list).split(u' '); };
        QTest::newRow("created hidden, own") << steps("hide own show");
        QTest::newRow("created hidden, the other side's") << steps("hide other show");
        QTest::newRow("the other side's, hidden, made own") << steps("other show hide own show");
        QTest::newRow("own, hidden, made the other side's") << steps("own show hide other show");
        QTest::newRow("own without a tail, given one while shown") << steps("own show tail");
        QTest::newRow("own without a tail, given one while hidden") << steps("own show hide tail show");
        // A picture's row taken for one's own text.
        QTest::newRow("the other side's without a tail, made own with one while hidden")
            << steps("other show hide own tail show");
    }
    void aBubbleShownAgainDrawsItsOwnTail()
    {
        QFETCH(QStringList, steps);
        WindowHarness harness;
        WindowContext* context = harness.hub().createWindow({});
        QQmlComponent component(context->engine());
        component.setData(kOneBubble, QUrl(QStringLiteral("qrc:/test/OneBubble.qml")));
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        auto* window = qobject_cast<QQuickWindow*>(root.get());
        QVERIFY(window);
        auto* bubble = root->property("bubble").value<QQuickItem*>();
        QVERIFY(bubble);
        bubble->setProperty("tail", !steps.contains(u"tail"_s));
        for (const QString& step : steps) {
            if (step == u"show" || step == u"hide")
                bubble->setVisible(step == u"show");
            else if (step == u"tail")
                bubble->setProperty("tail", true);
            else
                bubble->setProperty("mine", step == u"own");
            // A grab syncs the scene graph with the items, as a frame does.
            (void)window->grabWindow();
            QCoreApplication::processEvents();
        }
        const QString wrong = wrongTail(window->grabWindow(), bubble);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }
};

QTEST_MAIN(TestChatPage)
#include "tst_chat_page.moc"
