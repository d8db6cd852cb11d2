/*
 * Checks that patching chat rows after a change in the message list gives the same rows as
 * building them all again. Messages come from short specs, listed oldest first, while the rows run
 * newest first. Each patching test diffs two lists, asks patchChatRows for splices and applies
 * them in turn to a ChatItemsModel already filled with the old list's rows. The result is then
 * judged by comparison with a whole build, by the model's signals, or through a bubble bound to
 * one row. A last test feeds in inputs that contradict each other and expects no splices at all.
 */
#include "features/chat/chat_items_model.h"
#include "features/chat/chat_row_patch.h"
#include "features/chat/message_bubble_item.h"
#include "fake_scheduler.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace tessaro;
using tessaro::test::FakeClock;

namespace {

// Returns the key itself as the text, so labels need no translation catalogue.
const Translate keys = [](const QString& key, const TranslateParams&) { return key; };

constexpr qint64 kMinute = 60'000;
constexpr qint64 kT0 = 1'700'000'000'000;

// Messages by stored id and minute sent: "3@10" is message 3 sent ten
// minutes after kT0; "3@10x" the same message with other content (a later
// state of it). A pause of more than three minutes puts a divider above.
QList<Message> listOf(const QStringList& spec)
{
    // An "x" sets only the status: "3@10x" still has the content "message 3", sent at kT0 +
    // 600'000 ms. Specs must be written oldest first, since nothing here sorts them, and each
    // needs its "@", because parts.at(1) is read unchecked.
    QList<Message> list;
    for (const QString& item : spec) {
        const QStringList parts = item.split(u'@');
        Message m;
        m.localId = parts.at(0).toLongLong();
        QString minute = parts.at(1);
        if (minute.endsWith(u'x')) {
            minute.chop(1);
            m.status = Message::statusFailed;
        }
        m.sendTime = kT0 + minute.toLongLong() * kMinute;
        m.content = QStringLiteral("message ") + parts.at(0);
        list.append(m);
    }
    return list;
}

// Every row as a whole build makes it; counts the rows it makes.
struct Maker {
    int made = 0;

    // Serves both as the row maker of wholeBuild and as the one handed to the patch, so any
    // difference between the two results comes from the patch. A divider has no message of its own
    // and borrows the key of the message it belongs to: "m3" gives "tm3".
    ChatRow operator()(const ChatItem& item, const QString& messageKey)
    {
        ++made;
        ChatRow row;
        if (const auto* time = std::get_if<ChatTimeItem>(&item)) {
            row.key = QStringLiteral("t") + messageKey;
            row.divider = true;
            row.label = time->label;
            return row;
        }
        row.key = messageKey;
        row.message = std::get<ChatMessageItem>(item).message;
        row.text.text = row.message.content;
        row.status = row.message.isFailed() ? BubbleStatus::Failed : BubbleStatus::None;
        return row;
    }
};

// Gives the expected rows, and also the starting rows for a model. A message comes before its
// divider in the items, so the key last seen is the one the divider needs. For "1@0", "2@1",
// "3@10" with older messages to follow, the keys are m3, tm3, m2, m1.
QList<ChatRow> wholeBuild(const QList<Message>& messages, bool olderFollows, const Clock& clock)
{
    Maker make;
    QList<ChatRow> rows;
    QString key;
    for (const ChatItem& item : buildChatItems(messages, olderFollows, keys, clock)) {
        if (const auto* message = std::get_if<ChatMessageItem>(&item))
            key = ChatItemsModel::keyOf(message->message);
        rows.append(make(item, key));
    }
    return rows;
}

// Comparing keys before whole rows lets a failure name the first key that differs, where the
// comparison of rows only says that they are unequal.
QStringList keysOf(const QList<ChatRow>& rows)
{
    QStringList out;
    for (const ChatRow& row : rows)
        out.append(row.key);
    return out;
}

} // namespace

// The clock stands one day after kT0, later than every message used here, and is shared by the
// patch and the whole build, so both work out labels from the same present time.
class TestChatRowPatch : public QObject {
    Q_OBJECT

    FakeClock clock_{kT0 + 24 * 60 * kMinute};

private slots:
    // The patched rows are the rows a whole build of the new list makes, and
    // only the rows of changed messages and of the ones right after them are
    // made again.
    void aPatchEqualsTheWholeBuild_data()
    {
        // The last column counts makings, not rows changed on screen. A remade message brings its
        // divider with it, if it has one, and that counts too.
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<bool>("olderBefore");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<bool>("olderAfter");
        QTest::addColumn<int>("made");

        const QStringList base{"1@0", "2@1", "3@10", "4@11"};
        // Message 5 comes 19 minutes after message 4, so the row and its divider are made.
        QTest::newRow("a new message after a pause")
            << base << true << (base + QStringList{"5@30"}) << true << 2;
        QTest::newRow("a new message without a pause")
            << base << true << (base + QStringList{"5@12"}) << true << 1;
        // Messages 1 and 2 are new. Message 3 now follows message 2 by nine minutes and is made
        // again with a divider, which gives 2 + 2. Message 1 gets no divider while older messages
        // remain to be loaded.
        QTest::newRow("an older page, more behind it")
            << QStringList{"3@10", "4@11"} << true << base << true << 4;
        QTest::newRow("the last older page: the oldest gets its divider")
            << QStringList{"3@10", "4@11"} << true << base << false << 5;
        // Message 2 was the oldest and had a divider for that reason. With message 1 a minute
        // before it the divider goes, so just the two message rows are made.
        QTest::newRow("a page under what was the end of history")
            << QStringList{"2@1", "3@10", "4@11"} << false << base << true << 2;
        // The changed message 2 is one row; message 3 right after it is made again with its
        // divider.
        QTest::newRow("an update in the middle")
            << base << true << QStringList{"1@0", "2@1x", "3@10", "4@11"} << true << 3;
        QTest::newRow("a removal in the middle")
            << base << true << QStringList{"1@0", "3@10", "4@11"} << true << 2;
        // With message 3 gone, message 4 follows message 2 by ten minutes and gains a divider.
        QTest::newRow("a removal whose divider passes to the next")
            << base << true << QStringList{"1@0", "2@1", "4@11"} << true << 2;
        // No message differs, only the flag: message 1 is made again, now with a divider above it.
        QTest::newRow("the end of history reached, nothing new")
            << base << true << base << false << 2;
        QTest::newRow("a first delivery") << QStringList{} << true << base << true << 5;
        QTest::newRow("everything gone") << base << true << QStringList{} << true << 0;
        // One making is for message 5, the other for message 2, which has become the oldest and
        // still has no divider because older messages remain.
        QTest::newRow("the oldest pushed out by a new one")
            << base << true << QStringList{"2@1", "3@10", "4@11", "5@12"} << true << 2;
    }
    void aPatchEqualsTheWholeBuild()
    {
        QFETCH(QStringList, before);
        QFETCH(bool, olderBefore);
        QFETCH(QStringList, after);
        QFETCH(bool, olderAfter);
        QFETCH(int, made);
        const QList<Message> oldList = listOf(before);
        const QList<Message> newList = listOf(after);

        ChatItemsModel model;
        // Attached before the first fill, so the tester checks the model's signals and indexes
        // during the splices as well.
        QAbstractItemModelTester tester(&model);
        model.apply(wholeBuild(oldList, olderBefore, clock_));
        // Created after apply, so the first fill is not counted; a patch must get by without a
        // reset.
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

        Maker make;
        // The lambda refers to make instead of copying it, so the count read below is the one the
        // patch raised.
        std::optional<QList<ChatRowSplice>> splices = patchChatRows(
            model.rows(), oldList, olderBefore, newList, olderAfter,
            diffMessageLists(oldList, newList), keys, clock_,
            [&make](const ChatItem& item, const QString& key) { return make(item, key); });
        // Leaves the test on failure, which keeps the loop below from dereferencing an empty
        // optional.
        QVERIFY(splices);
        for (ChatRowSplice& splice : *splices)
            model.splice(splice.first, splice.removed, std::move(splice.inserted));

        const QList<ChatRow> whole = wholeBuild(newList, olderAfter, clock_);
        QCOMPARE(keysOf(model.rows()), keysOf(whole));
        QVERIFY(model.rows() == whole);
        QCOMPARE(make.made, made);
        QCOMPARE(reset.size(), 0);
    }

    // A new message at the newest end is one insert at the top; no other row
    // is visited.
    void aNewMessageIsOneInsert()
    {
        const QList<Message> oldList = listOf({"1@0", "2@1", "3@10"});
        const QList<Message> newList = listOf({"1@0", "2@1", "3@10", "4@20"});
        ChatItemsModel model;
        model.apply(wholeBuild(oldList, true, clock_));
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        Maker make;
        std::optional<QList<ChatRowSplice>> splices =
            patchChatRows(model.rows(), oldList, true, newList, true,
                          diffMessageLists(oldList, newList), keys, clock_, std::ref(make));
        QVERIFY(splices);
        QCOMPARE(splices->size(), 1);
        for (ChatRowSplice& splice : *splices)
            model.splice(splice.first, splice.removed, std::move(splice.inserted));
        QCOMPARE(inserted.size(), 1);
        // Arguments 1 and 2 of rowsInserted are the first and last new row, both inclusive.
        QCOMPARE(inserted.first().at(1).toInt(), 0);
        QCOMPARE(inserted.first().at(2).toInt(), 1); // the message and its divider
        QCOMPARE(removed.size(), 0);
        QCOMPARE(changed.size(), 0);
    }

    // A bubble bound to a row of the items shows that row through every way
    // the row can change: its message changed in place, other rows put in
    // before it under the same index, a reused bubble moved to another row
    // (a divider's label, no message values left over), and set back.
    void aBoundBubbleFollowsItsRow()
    {
        const QList<Message> oldList = listOf({"1@0", "2@1", "3@10"});
        ChatItemsModel model;
        model.apply(wholeBuild(oldList, true, clock_));
        // Declared after the model, so it is destroyed first and never outlives the rows it is
        // bound to.
        MessageBubbleItem bubble;
        bubble.setRows(&model);
        bubble.setRow(0);
        QCOMPARE(bubble.property("messageText").toString(), u"message 3");
        QCOMPARE(bubble.rowKey(), u"m3");
        QCOMPARE(bubble.property("status").toInt(), int(BubbleStatus::None));

        QSignalSpy textChanged(&bubble, &MessageBubbleItem::messageTextChanged);
        QSignalSpy statusChanged(&bubble, &MessageBubbleItem::statusChanged);
        const QList<Message> failed = listOf({"1@0", "2@1", "3@10x"});
        Maker make;
        std::optional<QList<ChatRowSplice>> splices =
            patchChatRows(model.rows(), oldList, true, failed, true,
                          diffMessageLists(oldList, failed), keys, clock_, std::ref(make));
        QVERIFY(splices);
        for (ChatRowSplice& splice : *splices)
            model.splice(splice.first, splice.removed, std::move(splice.inserted));
        QCOMPARE(bubble.property("status").toInt(), int(BubbleStatus::Failed));
        QCOMPARE(statusChanged.size(), 1);
        // Only what differs is told.
        QCOMPARE(textChanged.size(), 0);

        // A new message at the newest end: row 0 is another row now.
        const QList<Message> newer = listOf({"1@0", "2@1", "3@10x", "4@11"});
        // The old list has to be the one the model's rows now stand for, so this patch starts from
        // "failed" and not from oldList.
        splices = patchChatRows(model.rows(), failed, true, newer, true,
                                diffMessageLists(failed, newer), keys, clock_, std::ref(make));
        QVERIFY(splices);
        for (ChatRowSplice& splice : *splices)
            model.splice(splice.first, splice.removed, std::move(splice.inserted));
        QCOMPARE(bubble.rowKey(), u"m4");
        QCOMPARE(bubble.property("messageText").toString(), u"message 4");
        QCOMPARE(bubble.property("status").toInt(), int(BubbleStatus::None));

        // Message 4 came one minute after message 3 and has no divider, so the rows are m4, m3,
        // tm3, m2, m1 and this is row 2.
        const int divider = model.indexOfKey(QStringLiteral("tm3"));
        QVERIFY(divider > 0);
        bubble.setRow(divider);
        QVERIFY(!bubble.label().isEmpty());
        QCOMPARE(bubble.label(), model.rows().at(divider).label);
        QCOMPARE(bubble.property("messageText").toString(), QString());

        // Message 3 is still failed in the newest list, so its status must come back along with
        // its text.
        bubble.setRow(model.indexOfKey(QStringLiteral("m3")));
        QCOMPARE(bubble.label(), QString());
        QCOMPARE(bubble.property("messageText").toString(), u"message 3");
        QCOMPARE(bubble.property("status").toInt(), int(BubbleStatus::Failed));

        // Its row taken away (the list pools the bubble): nothing of it
        // stays, its mark least of all.
        bubble.setRow(-1);
        QCOMPARE(bubble.property("messageText").toString(), QString());
        QCOMPARE(bubble.property("status").toInt(), int(BubbleStatus::None));
        QCOMPARE(bubble.rowKey(), QString());
    }

    // Rows the patch cannot vouch for are left to a whole build.
    void aPatchOnRowsItDoesNotHoldIsRefused_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("rows of other messages") << "otherRows";
        QTest::newRow("no rows for a list of messages") << "noRows";
        QTest::newRow("dividers the list does not have") << "otherEnd";
        QTest::newRow("a reload") << "reload";
        QTest::newRow("a change that does not lead to the new list") << "wrongChange";
    }
    void aPatchOnRowsItDoesNotHoldIsRefused()
    {
        QFETCH(QString, fault);
        const QList<Message> oldList = listOf({"1@0", "2@1", "3@10"});
        const QList<Message> newList = listOf({"1@0", "2@1", "3@10", "4@20"});
        // These inputs agree with each other, and aNewMessageIsOneInsert shows the same lists
        // being patched. Each fault below spoils one of them, so a refusal can be put down to that
        // fault alone.
        QList<ChatRow> rows = wholeBuild(oldList, true, clock_);
        MessageListChange change = diffMessageLists(oldList, newList);
        bool olderBefore = true;
        // Message 5 stands in for message 2 at the same minute: the number of rows and the place
        // of the divider match, and only the row's identity and content differ.
        if (fault == u"otherRows")
            rows = wholeBuild(listOf({"1@0", "5@1", "3@10"}), true, clock_);
        if (fault == u"noRows")
            rows.clear();
        // Built as if history ended here, so message 1 has a divider that olderBefore = true rules
        // out.
        if (fault == u"otherEnd")
            rows = wholeBuild(oldList, false, clock_);
        if (fault == u"reload")
            change = MessageListChange{true, {}, {}, {}};
        // Overwrites what the diff found, so the change no longer agrees with newList.
        if (fault == u"wrongChange")
            change.inserted = {0};
        QVERIFY(!patchChatRows(rows, oldList, olderBefore, newList, true, change, keys, clock_,
                               Maker{}));
    }
};

// The test class is declared in a .cpp file, so its moc output has to be included here, after the
// class.
QTEST_MAIN(TestChatRowPatch)
#include "tst_chat_row_patch.moc"
