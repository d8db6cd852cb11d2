/*
 * Checks the steps between a stored chat message and what the chat page shows, without building a
 * window. The first tests pass hand-made messages through the functions that work out display text
 * and links, sender role, status, bubble kind, placeholder and quote. The next ones feed whole row
 * lists to the item model and count the signals it emits. The last two cover which call entries
 * are offered and where the phone menu card lands. Each test builds its own values, so none
 * depends on another having run first.
 */
#include "features/chat/chat_call_entry.h"
#include "features/chat/chat_items_model.h"
#include "features/chat/chat_row.h"
#include "features/chat/menu_card_geometry.h"
#include "data/model/recall_notice.h"

#include <QAbstractItemModelTester>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace tessaro;

// QFETCH and addColumn carry values through QMetaType, so the project's own types in the tables
// need declaring. The macro specialises a Qt template and has to stand at global scope, hence the
// full names despite the using directive above.
Q_DECLARE_METATYPE(tessaro::MessageText)
Q_DECLARE_METATYPE(tessaro::BubbleStatus)
Q_DECLARE_METATYPE(tessaro::BubbleKind)

namespace {

// Stands in for the translator by handing the key back, so expected texts are keys and hold in any
// language. Parameters are dropped, so a test using it cannot notice a wrong one.
const Translate keys = [](const QString& key, const TranslateParams&) { return key; };

// Fields other than type and content keep their defaults; a test that needs more, such as isUndo
// or ext, sets it on the returned copy.
Message messageOf(const QString& type, const QString& content = {})
{
    Message m;
    m.type = type;
    m.content = content;
    return m;
}

// Empty text falls back to the key, so two calls with the same key give rows of equal content. The
// diff tests lean on this: a row rebuilt for the second list must not count as changed.
ChatRow rowOf(const QString& key, const QString& text = {})
{
    ChatRow row;
    row.key = key;
    row.text.text = text.isEmpty() ? key : text;
    return row;
}

QStringList keysOf(const ChatItemsModel& model)
{
    QStringList keys;
    for (const ChatRow& row : model.rows())
        keys.append(row.key);
    return keys;
}

} // namespace

// Qt Test runs each private slot and pairs it by name with the slot ending in _data, calling the
// test once per row of that table. Renaming one of a pair without the other leaves the test
// without its rows.
class TestChatRows : public QObject {
    Q_OBJECT

private slots:
    // The NUL in the controls row does not cut the input short, because QStringLiteral takes its
    // length from the whole literal. In that row "\r\n" comes out as a single line feed, and so
    // does a lone "\r". A row whose expected link list is empty also checks that no link is found.
    void messageText_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<MessageText>("expected");
        QTest::newRow("plain") << "hello" << MessageText{"hello", {}};
        // What a person typed is text: "<" and "&" start nothing.
        QTest::newRow("markup stays text")
            << "x<b>y</b>z 1<2 &lt;b&gt; <script>x</script>"
            << MessageText{"x<b>y</b>z 1<2 &lt;b&gt; <script>x</script>", {}};
        // Controls show where they stand; tabs and line breaks stay.
        QTest::newRow("controls shown")
            << QStringLiteral("a\u0000b\u001Fc\u007Fd\u0085e\tf\r\ng\rh")
            << MessageText{QStringLiteral("a\uFFFDb\uFFFDc\uFFFDd\uFFFDe\tf\ng\nh"), {}};
        // Four direction controls give four replacement characters, one for one: the closing
        // U+2069 and U+202C are replaced just like the openers, not dropped.
        QTest::newRow("overrides and isolates shown")
            << QStringLiteral("pay \u202Eto bob\u2066x\u2069\u202C")
            << MessageText{QStringLiteral("pay \uFFFDto bob\uFFFDx\uFFFD\uFFFD"), {}};
        // A token is hexadecimal: [!202e] stands for U+202E and [!7] for U+0007. Both end up as
        // the replacement character, so writing a control as a token gives the same result as
        // sending it raw.
        QTest::newRow("an override through a token shown")
            << QStringLiteral("a[!202e]b[!7]c")
            << MessageText{QStringLiteral("a\uFFFDb\uFFFDc"), {}};
        // A right-to-left mark is a right-to-left letter to the layout.
        QTest::newRow("marks stay") << QStringLiteral("a\u200Fb\u200E")
                                    << MessageText{QStringLiteral("\u2068a\u200Fb\u200E\u2069"), {}};
        // A line with right-to-left letters reads in its own direction.
        QTest::newRow("right-to-left line isolated")
            << QStringLiteral("שלום!\nabc")
            << MessageText{QStringLiteral("\u200F\u2068שלום!\u2069\nabc"), {}};
        // Having a right-to-left letter is enough for the isolate, but the leading U+200F appears
        // only where the line starts with such letters. This line starts with "abc", so it gets
        // the isolate alone.
        QTest::newRow("mixed line led by latin")
            << QStringLiteral("abc שלום")
            << MessageText{QStringLiteral("\u2068abc שלום\u2069"), {}};
        // Link positions count in the finished text, not in the content. The link starts at 5 in
        // the content; the mark and the isolate opener put two characters ahead of it, so 7 is
        // expected. Its length stays 17.
        QTest::newRow("a link keeps its place inside the isolate")
            << QStringLiteral("שלום https://a.example")
            << MessageText{QStringLiteral("\u200F\u2068שלום https://a.example\u2069"),
                           {{7, 17, "https://a.example"}}};
        QTest::newRow("two links")
            << "see https://a.example/x and www.b.example!"
            << MessageText{"see https://a.example/x and www.b.example!",
                           {{4, 19, "https://a.example/x"}, {28, 13, "http://www.b.example"}}};
        // An emoji is never part of a link, even inside an address.
        QTest::newRow("emoji cuts a link")
            << "https://a.example/[!1f600]x"
            << MessageText{QStringLiteral("https://a.example/") + QString::fromUcs4(U"\U0001F600") +
                               "x",
                           {{0, 18, "https://a.example/"}}};
        // "zz" is not a hexadecimal number, so the token is kept letter for letter instead of
        // being dropped or replaced.
        QTest::newRow("bad token stays") << "[!zz]" << MessageText{"[!zz]", {}};
    }
    void messageText()
    {
        QFETCH(QString, content);
        QFETCH(MessageText, expected);
        const MessageText got = messageTextOf(content);
        QCOMPARE(got.text, expected.text);
        // The sizes are compared first because a failed QCOMPARE leaves the test function; the
        // loop below therefore never reads past the end of the expected list.
        QCOMPARE(got.links.size(), expected.links.size());
        for (qsizetype i = 0; i < got.links.size(); ++i) {
            QCOMPARE(got.links.at(i).start, expected.links.at(i).start);
            QCOMPARE(got.links.at(i).length, expected.links.at(i).length);
            QCOMPARE(got.links.at(i).url, expected.links.at(i).url);
        }
    }

    // The role is looked up in extra before ext, and may be a number or a number written as text.
    // With no usable value the result is 3, which covers a missing key, a null and "abc" alike.
    void senderRole_data()
    {
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<QJsonObject>("ext");
        QTest::addColumn<qint64>("role");
        QTest::newRow("text 1 in extra") << QJsonObject{{"role", "1"}} << QJsonObject{} << qint64(1);
        QTest::newRow("2 in ext only") << QJsonObject{} << QJsonObject{{"role", 2}} << qint64(2);
        QTest::newRow("not a number") << QJsonObject{{"role", "abc"}} << QJsonObject{} << qint64(3);
        QTest::newRow("extra wins") << QJsonObject{{"role", 2}} << QJsonObject{{"role", 1}}
                                    << qint64(2);
        QTest::newRow("none") << QJsonObject{} << QJsonObject{} << qint64(3);
        QTest::newRow("null") << QJsonObject{{"role", QJsonValue::Null}} << QJsonObject{}
                              << qint64(3);
    }
    void senderRole()
    {
        QFETCH(QJsonObject, extra);
        QFETCH(QJsonObject, ext);
        QFETCH(qint64, role);
        Message m;
        m.extra = extra;
        m.ext = ext;
        QCOMPARE(senderRoleOf(m), role);
    }

    // The same stored status gives different results by sender: going and failed are shown on
    // one's own messages, while on another person's both give None.
    void status_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("mine");
        QTest::addColumn<BubbleStatus>("shown");
        QTest::newRow("own sent") << Message::statusSent << true << BubbleStatus::None;
        QTest::newRow("own going") << Message::statusGoing << true << BubbleStatus::Going;
        QTest::newRow("own failed") << Message::statusFailed << true << BubbleStatus::Failed;
        QTest::newRow("other's failed") << Message::statusFailed << false << BubbleStatus::None;
        QTest::newRow("other's going") << Message::statusGoing << false << BubbleStatus::None;
    }
    void status()
    {
        QFETCH(QString, status);
        QFETCH(bool, mine);
        QFETCH(BubbleStatus, shown);
        Message m;
        m.status = status;
        QCOMPARE(bubbleStatusOf(m, mine), shown);
    }

    // For a recalled message the notice kept in extra decides the line, not the content: with
    // "secret" stored and a notice present the notice is shown, and without one the generic key
    // is. The stored words must not come back in either case. The notice column is input, not an
    // expected result.
    void kindAndSystemText_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<qint64>("isUndo");
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("mine");
        QTest::addColumn<BubbleKind>("kind");
        QTest::addColumn<QString>("systemText");
        QTest::addColumn<QString>("notice");
        QTest::newRow("own recall") << "text" << qint64(1) << "secret" << true << BubbleKind::System
                                    << "message.undoMsged" << "";
        QTest::newRow("their recall with notice")
            << "text" << qint64(1) << "Bob recalled a message" << false << BubbleKind::System
            << "Bob recalled a message" << "Bob recalled a message";
        // A page of history wrote the server's copy of the words back.
        QTest::newRow("their recall, words back over the notice")
            << "text" << qint64(1) << "secret" << false << BubbleKind::System
            << "Bob recalled a message" << "Bob recalled a message";
        // The recall came without a notice: the words are still stored.
        QTest::newRow("their recall, words stored")
            << "text" << qint64(1) << "secret" << false << BubbleKind::System
            << "message.undoMsged" << "";
        QTest::newRow("their recall without notice")
            << "text" << qint64(1) << "" << false << BubbleKind::System << "message.undoMsged"
            << "";
        // The recall flag outranks the type: with isUndo at 1 the event's own "joined" is not
        // shown.
        QTest::newRow("recalled event counts as recall")
            << "event" << qint64(1) << "joined" << true << BubbleKind::System
            << "message.undoMsged" << "";
        // The same type without the flag shows its content as it stands.
        QTest::newRow("event") << "event" << qint64(0) << "Bob joined" << false
                               << BubbleKind::System << "Bob joined" << "";
        QTest::newRow("text") << "text" << qint64(0) << "hi" << false << BubbleKind::Text << "" << "";
        QTest::newRow("picture") << "image" << qint64(0) << "" << false << BubbleKind::Media << "" << "";
        QTest::newRow("money") << "money" << qint64(0) << "" << false << BubbleKind::Unsupported
                               << "" << "";
        QTest::newRow("unknown") << "hologram" << qint64(0) << "" << false
                                 << BubbleKind::Unsupported << "" << "";
        QTest::newRow("no type") << "" << qint64(0) << "" << false << BubbleKind::Unsupported << "" << "";
    }
    void kindAndSystemText()
    {
        QFETCH(QString, type);
        QFETCH(qint64, isUndo);
        QFETCH(QString, content);
        QFETCH(bool, mine);
        QFETCH(BubbleKind, kind);
        QFETCH(QString, systemText);
        QFETCH(QString, notice);
        Message m = messageOf(type, content);
        m.isUndo = isUndo;
        // An empty cell means the key is absent from extra, which is the case of a recall that
        // came without a notice, not one with an empty notice.
        if (!notice.isEmpty())
            m.extra.insert(kRecallNoticeKey, notice);
        QCOMPARE(bubbleKindOf(m), kind);
        // System text is asked for on system bubbles only; the empty systemText cells of the other
        // rows are fillers and are not compared.
        if (kind == BubbleKind::System)
            QCOMPARE(systemTextOf(m, mine, keys), systemText);
    }

    // The image placeholder has brackets put around the translated word, while "diy" gives its
    // translation bare. An unknown type falls back to the unsupported text instead of showing
    // nothing.
    void placeholders()
    {
        QCOMPARE(placeholderTextOf(messageOf("image"), keys), QStringLiteral("[common.image]"));
        QCOMPARE(placeholderTextOf(messageOf("diy"), keys), QStringLiteral("common.diy"));
        QCOMPARE(placeholderTextOf(messageOf("hologram"), keys),
                 QStringLiteral("common.nonsupportMsg"));
    }

    // The quote comes from "content" in ext, with its line break turned into a space so that it
    // fits on one line.
    void quoteOnTextOnly()
    {
        Message text = messageOf("text", "x");
        text.ext = QJsonObject{{"content", "Bob: line one\nline two"}};
        QCOMPARE(quoteTextOf(text), QStringLiteral("Bob: line one line two"));
        // The copy keeps the quote in ext, so the empty result below is due to the type alone.
        Message picture = text;
        picture.type = QStringLiteral("image");
        QCOMPARE(quoteTextOf(picture), QString());
        QCOMPARE(quoteTextOf(messageOf("text", "x")), QString());
    }

    // Rows change by diffs keyed by row key: new rows at either end are
    // inserts, gone ones removals, a moved one a move, a changed one a change;
    // never a reset, so the list keeps its place.
    void theModelAppliesDiffs_data()
    {
        // The three numbers count signals, not rows. "older page" adds tm2, m1 and m0 next to each
        // other, which is one insert; "cleared" drops three rows in one removal. In "mixed" m4 and
        // m2 go from either side of m3, and m5 and m0 arrive at opposite ends, so two of each are
        // expected.
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("inserted");
        QTest::addColumn<int>("removed");
        QTest::addColumn<int>("moved");
        QTest::newRow("new newest") << QStringList{"m2", "m1"} << QStringList{"m3", "m2", "m1"} << 1
                                    << 0 << 0;
        QTest::newRow("older page") << QStringList{"m3", "m2"}
                                    << QStringList{"m3", "m2", "tm2", "m1", "m0"} << 1 << 0 << 0;
        QTest::newRow("deleted in the middle") << QStringList{"m3", "m2", "m1"}
                                               << QStringList{"m3", "m1"} << 0 << 1 << 0;
        QTest::newRow("cleared") << QStringList{"m3", "m2", "m1"} << QStringList{} << 0 << 1 << 0;
        QTest::newRow("moved") << QStringList{"m3", "m2", "m1"} << QStringList{"m1", "m3", "m2"}
                               << 0 << 0 << 1;
        QTest::newRow("mixed") << QStringList{"m4", "m3", "m2", "m1"}
                               << QStringList{"m5", "m3", "m1", "m0"} << 2 << 2 << 0;
    }
    void theModelAppliesDiffs()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(int, inserted);
        QFETCH(int, removed);
        QFETCH(int, moved);
        ChatItemsModel model;
        // Attached before the first apply, the tester watches both updates and reports a broken
        // begin/end sequence or a wrong row count as a failure of this test.
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QList<ChatRow> rows;
        for (const QString& key : before)
            rows.append(rowOf(key));
        model.apply(rows);
        // The spies are created after the first apply, so filling the empty model is not counted.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        // A view holds its place through persistent indexes, which the model has to carry along
        // with their row. In "moved" the index of m3 goes from row 0 to 1; in "mixed" it stays at
        // 1, as one row leaves above it and one arrives.
        QPersistentModelIndex kept;
        if (before.contains("m3") && after.contains("m3"))
            kept = model.index(int(before.indexOf("m3")));
        rows.clear();
        for (const QString& key : after)
            rows.append(rowOf(key));
        model.apply(rows);
        QCOMPARE(keysOf(model), after);
        QCOMPARE(resets.size(), 0);
        QCOMPARE(inserts.size(), inserted);
        QCOMPARE(removals.size(), removed);
        QCOMPARE(moves.size(), moved);
        // Rows present in both lists were rebuilt with the same content, so a change signal here
        // would mean that equal rows are taken for different ones.
        QCOMPARE(changes.size(), 0);
        if (kept.isValid())
            QCOMPARE(kept.row(), int(after.indexOf("m3")));
    }

    void aChangedRowIsOneChange()
    {
        ChatItemsModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.apply({rowOf("m2"), rowOf("m1")});
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        // Same key and text as before, so the status is the only difference. A new key would make
        // this a removal and an insert instead of a change.
        ChatRow failed = rowOf("m1");
        failed.status = BubbleStatus::Failed;
        model.apply({rowOf("m2"), failed});
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.first().at(0).toModelIndex().row(), 1);
        // The role hands the status out as a plain number, and 2 is the one for Failed; reordering
        // the enum would change what readers of this role get.
        QCOMPARE(model.data(model.index(1), ChatItemsModel::StatusRole).toInt(), 2);
    }

    // Which call entries the chat bar offers.
    void callEntries_data()
    {
        // isGroup takes three values here: 0 for a one-to-one chat, 1 for a group, 2 for a system
        // account, which has no menu and sets the system flag. The calls switch empties the
        // one-to-one menu but leaves the group entry in place.
        QTest::addColumn<bool>("stored");
        QTest::addColumn<int>("isGroup");
        QTest::addColumn<bool>("self");
        QTest::addColumn<bool>("callsOn");
        QTest::addColumn<QStringList>("menu");
        QTest::addColumn<bool>("system");
        const QStringList both{"voice", "video"};
        QTest::newRow("1:1, calls on") << true << 0 << false << true << both << false;
        QTest::newRow("1:1, calls off") << true << 0 << false << false << QStringList{} << false;
        QTest::newRow("1:1 with oneself") << true << 0 << true << true << QStringList{} << false;
        QTest::newRow("group, calls on") << true << 1 << false << true << QStringList{"group"}
                                         << false;
        QTest::newRow("group, calls off") << true << 1 << false << false << QStringList{"group"}
                                          << false;
        QTest::newRow("system account") << true << 2 << false << true << QStringList{} << true;
        QTest::newRow("not stored") << false << 0 << false << true << QStringList{} << false;
    }
    void callEntries()
    {
        QFETCH(bool, stored);
        QFETCH(int, isGroup);
        QFETCH(bool, self);
        QFETCH(bool, callsOn);
        QFETCH(QStringList, menu);
        QFETCH(bool, system);
        // Left empty when the row says "not stored", which must give no entries and no system flag
        // even with calls on.
        std::optional<Conversation> conversation;
        if (stored) {
            conversation = Conversation{};
            conversation->id = QStringLiteral("peer");
            conversation->isGroup = isGroup;
        }
        // A chat with oneself is recognised by ids: the user gets the same id as the peer.
        const QString user = self ? QStringLiteral("peer") : QStringLiteral("me");
        const ChatCallFlags flags = chatCallFlagsOf(conversation, QStringLiteral("peer"), user, callsOn);
        QCOMPARE(chatCallMenuValues(flags), menu);
        QCOMPARE(flags.system, system);
    }

    // The phone card of the menu: size by the number of entries, above the
    // pointer when it fits, clamped inside the screen.
    void phoneMenuCard_data()
    {
        // The card is centred on the pointer, then kept 16 from the sides. For one entry at 375
        // the left edge is 375 - 68 = 307. At 745 centring gives 677, but the limit is 750 - 136 -
        // 16 = 598. When the card is wider than the screen, the left margin wins. tailX is
        // measured from the card's left edge and stays 28 from either end: at pointer 10 it would
        // be -6 and becomes 28, at 745 it would be 147 and becomes 108.
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("pointerX");
        QTest::addColumn<double>("pointerY");
        QTest::addColumn<double>("screenWidth");
        QTest::addColumn<double>("topPadding");
        QTest::addColumn<QRectF>("card");
        QTest::addColumn<bool>("above");
        QTest::addColumn<double>("tailX");
        QTest::newRow("one entry") << 1 << 375.0 << 600.0 << 750.0 << 0.0
                                   << QRectF(307, 600 - 174 - 26, 136, 174) << true << 68.0;
        QTest::newRow("six entries, two rows") << 6 << 375.0 << 600.0 << 750.0 << 0.0
                                               << QRectF(83, 600 - 326 - 26, 584, 326) << true
                                               << 292.0;
        // y - H - 26 == P + 16: still above.
        QTest::newRow("exactly fits above") << 1 << 375.0 << 216.0 << 750.0 << 0.0
                                            << QRectF(307, 16, 136, 174) << true << 68.0;
        // Above would need 215 - 174 - 26 = 15, one less than the margin of 16, so the card goes
        // 26 below the pointer, to 241.
        QTest::newRow("one short: below") << 1 << 375.0 << 215.0 << 750.0 << 0.0
                                          << QRectF(307, 215 + 26, 136, 174) << false << 68.0;
        QTest::newRow("left edge") << 1 << 10.0 << 600.0 << 750.0 << 0.0
                                   << QRectF(16, 400, 136, 174) << true << 28.0;
        QTest::newRow("right edge") << 1 << 745.0 << 600.0 << 750.0 << 0.0
                                    << QRectF(598, 400, 136, 174) << true << 108.0;
        QTest::newRow("narrow screen") << 6 << 100.0 << 600.0 << 300.0 << 0.0
                                       << QRectF(16, 248, 584, 326) << true << 84.0;
    }
    void phoneMenuCard()
    {
        QFETCH(int, count);
        QFETCH(double, pointerX);
        QFETCH(double, pointerY);
        QFETCH(double, screenWidth);
        QFETCH(double, topPadding);
        QFETCH(QRectF, card);
        QFETCH(bool, above);
        QFETCH(double, tailX);
        const MenuCardGeometry g =
            menuCardGeometry(count, QPointF(pointerX, pointerY), screenWidth, topPadding);
        QCOMPARE(g.card, card);
        QCOMPARE(g.above, above);
        QCOMPARE(g.tailX, tailX);
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so the moc output has to be included here,
// after the class, for its meta-object code to be compiled.
QTEST_MAIN(TestChatRows)
#include "tst_chat_rows.moc"
