/*
 * Checks how a Message is read from server JSON, merged with a copy already held locally, copied
 * with changes, compared and written to a log line. Most expectations are kept as JSON text:
 * fields() turns a message into a map of named values, value() turns an expected text into a JSON
 * value, and shown() makes both sides comparable. Slots ending in _data fill a table, and Qt Test
 * runs the slot of the same name once per row. The overlay tests start from stored(), which turns
 * localJson into a message as the local store would return it. The tests share no mutable state,
 * so they can run in any order.
 */
#include "data/model/message.h"
#include "data/model/model_json.h"
#include "json_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <algorithm>

using namespace tessaro;
using tessaro::test::parse;
using tessaro::test::shown;

namespace {

// One JSON value written as text; an empty text is a missing value.
QJsonValue value(const QByteArray& text)
{
    // Undefined is what QJsonObject::value returns for a key that is not there, so an empty text
    // in a table matches an absent key. Without this branch the wrapper below would be {"v":},
    // which is not valid JSON.
    if (text.isEmpty())
        return QJsonValue(QJsonValue::Undefined);
    // The map around the text lets a bare number, string or null go through parse, whose result is
    // used as a map. The text 12 becomes {"v":12} and comes back as the number 12.
    return parse("{\"v\":" + text + "}").value(u"v");
}

// Compared as text so that a failure shows both values and large integers are
// compared exactly.
QJsonValue orNull(const std::optional<qint64>& v)
{
    // An empty optional becomes JSON null, so the field still appears in the map and an
    // expectation can name it.
    return v ? QJsonValue(*v) : QJsonValue();
}

// An optional holding an empty string gives "" here, while an unset one gives null. That keeps the
// two states apart in a comparison, for example for a msgId read from an empty msg_id, which must
// be null.
QJsonValue orNull(const std::optional<QString>& v)
{
    return v ? QJsonValue(*v) : QJsonValue();
}

// Every field by its name; absent values are null.
QJsonObject fields(const Message& m)
{
    // Stays null when the message has no key set, and becomes a list, possibly an empty one, when
    // it has. The overlay rules depend on that difference, so the two must not look alike.
    QJsonValue keys;
    if (m.serverKeys) {
        // Sorted so that expected key lists can be written alphabetically, whatever order keys()
        // returns.
        QStringList sorted = m.serverKeys->keys();
        std::sort(sorted.begin(), sorted.end());
        keys = QJsonArray::fromStringList(sorted);
    }
    // A field added to Message has to be added here as well, otherwise the whole-message
    // comparisons below would pass without looking at it.
    return QJsonObject{
        {"localId", orNull(m.localId)},
        {"serverId", orNull(m.serverId)},
        {"msgId", orNull(m.msgId)},
        {"clientId", orNull(m.clientId)},
        {"conversationId", m.conversationId},
        {"fromUserId", m.fromUserId},
        {"fromUserName", m.fromUserName},
        {"fromUserAvatar", m.fromUserAvatar},
        {"toContactId", m.toContactId},
        {"toUser", m.toUser},
        {"type", m.type},
        {"content", m.content},
        {"sendTime", m.sendTime},
        {"atUsers", QJsonArray::fromStringList(m.atUsers)},
        {"ext", m.ext},
        {"isGroup", m.isGroup},
        {"isRead", m.isRead},
        {"isUndo", m.isUndo},
        {"isMobile", m.isMobile},
        {"status", m.status},
        {"extra", m.extra},
        {"serverKeys", keys},
    };
}

// A message as the store hands it back: no server keys, a local id.
Message stored(const QByteArray& json)
{
    // The conversation c1 given here is the local value that the conversation overlay test expects
    // back when the server copy has an empty one.
    Message m = Message::fromServerJson(parse(json), QStringLiteral("c1"));
    // fromServerJson records which keys were sent, so the set has to be dropped to get the state
    // of a message loaded from the store.
    m.serverKeys.reset();
    // 7 is the local id the overlay rows expect to survive. Reading from JSON leaves the local id
    // unset, so it has to be assigned here.
    m.localId = 7;
    return m;
}

// The values differ from the defaults wherever an overlay row has to show that something was kept:
// type is "image" rather than "text", is_group is 1 and status is "going". Had they been defaults,
// a lost value would look like a kept one. sendTime is in seconds and so is held as 1700000000000.
const char* const localJson =
    R"({"id":100,"msg_id":"m1","type":"image","content":"hello","sendTime":1700000000,)"
    R"("at":["u2"],"extends":{"quote":{"msg_id":"m0"}},"is_group":1,"toContactId":"u2",)"
    R"("toUser":"u1","fromUser":{"id":"u1","displayName":"Ann","avatar":"a.png"},)"
    R"("status":"going"})";

} // namespace

namespace tessaro {
// Qt Test finds this overload through the namespace of its argument, so it must be in tessaro for
// QCOMPARE on two messages to print their fields when they differ.
char* toString(const Message& m)
{
    // The caller takes over the buffer and Qt Test releases it with delete[], which is what
    // qstrdup requires. The copy is needed because the byte array behind constData() is gone once
    // this statement ends.
    return qstrdup(QJsonDocument(fields(m)).toJson(QJsonDocument::Compact).constData());
}
} // namespace tessaro

// The class is defined in a source file, so the moc output has to be included at the end of that
// file. Qt Test finds the tests through the private slots, which means a function moved out of
// that section is no longer run.
class TestMessage : public QObject {
    Q_OBJECT
private slots:
    void defaults()
    {
        // Absent ids are null while absent texts are "". The two defaults that are neither empty
        // nor zero are type "text" and status "sent".
        const QJsonObject expected =
            parse(R"({"localId":null,"serverId":null,"msgId":null,"clientId":null,)"
                  R"("conversationId":"","fromUserId":"","fromUserName":"","fromUserAvatar":"",)"
                  R"("toContactId":"","toUser":"","type":"text","content":"","sendTime":0,)"
                  R"("atUsers":[],"ext":{},"isGroup":0,"isRead":0,"isUndo":0,"isMobile":0,)"
                  R"("status":"sent","extra":{},"serverKeys":null})");
        QCOMPARE(shown(fields(Message())), shown(expected));

        // Read from an empty map, only the conversation and the (empty) key
        // set differ.
        QJsonObject read = expected;
        read["conversationId"] = "c1";
        // An empty list, not null: the message was read from a map, and that map had no keys. A
        // message built with the default constructor has no key set at all.
        read["serverKeys"] = QJsonArray();
        QCOMPARE(shown(fields(Message::fromServerJson({}, "c1"))), shown(read));
    }

    // Each row gives the "id" as JSON text and the two fields it may end up in. At most one of
    // them is set: a whole number goes to serverId, other text to clientId, and zero, empty or
    // null to neither.
    void idForms_data()
    {
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<QByteArray>("serverId");
        QTest::addColumn<QByteArray>("clientId");
        auto row = [](const char* name, const char* id, const char* serverId,
                      const char* clientId) {
            QTest::newRow(name) << QByteArray(id) << QByteArray(serverId) << QByteArray(clientId);
        };
        row("number", "123", "123", "null");
        row("numeric text", R"("123")", "123", "null");
        row("numeric text with blanks", R"(" 123 ")", "123", "null");
        // A number written with a fraction of zero still counts as an integer, so 12.0 is read as
        // 12.
        row("integral double", "12.0", "12", "null");
        row("uuid", R"("0f8fad5b-d9cb-469f-a165-70867728950e")", "null",
            R"("0f8fad5b-d9cb-469f-a165-70867728950e")");
        // The whole text has to be numeric. A parser that stopped at the first letter would read
        // 12 and lose the client id.
        row("text starting with digits", R"("12abc")", "null", R"("12abc")");
        // Zero means that there is no server id, as a number and as text alike, and it does not
        // become the client id "0" either.
        row("zero", "0", "null", "null");
        row("zero as text", R"("0")", "null", "null");
        row("empty text", R"("")", "null", "null");
        row("null", "null", "null", "null");
        // An empty first column makes the test leave the key out of the map, unlike the row before
        // it, where the key is sent with the value null.
        row("missing", "", "null", "null");
        // 9007199254740993 is 2^53 + 1, the first positive integer a double cannot hold. Passing
        // through a double would turn it into 9007199254740992, so this value shows any such
        // detour.
        row("beyond double precision", "9007199254740993", "9007199254740993", "null");
        row("beyond double precision as text", R"("9007199254740993")", "9007199254740993", "null");
        // The upper end of qint64, 2^63 - 1, must be read without overflow or rounding.
        row("largest integer", "9223372036854775807", "9223372036854775807", "null");
        row("largest integer as text", R"("9223372036854775807")", "9223372036854775807", "null");
    }
    void idForms()
    {
        QFETCH(QByteArray, id);
        QFETCH(QByteArray, serverId);
        QFETCH(QByteArray, clientId);
        // Another key is present in every row, so the "missing" row tests a map that lacks just
        // the id and not an empty map.
        QJsonObject map{{"content", "x"}};
        if (!id.isEmpty())
            map.insert("id", value(id));
        const QJsonObject read = fields(Message::fromServerJson(map, "c1"));
        // The expected columns are JSON text too, so "null" in the table becomes a JSON null and
        // matches an unset optional.
        QCOMPARE(shown(read.value(u"serverId")), shown(value(serverId)));
        QCOMPARE(shown(read.value(u"clientId")), shown(value(clientId)));
        // "id" is kept as sent with the other server keys.
        QCOMPARE(shown(read.value(u"extra").toObject().value(u"id")),
                 shown(id.isEmpty() ? QJsonValue(QJsonValue::Undefined) : value(id)));
    }

    // Each row reads one small map and looks at a single field of the result, named as in
    // fields(). The expected value is JSON text, which is why expected strings carry their own
    // quotes.
    void lenientReading_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QByteArray>("expected");
        auto row = [](const char* name, const char* json, const char* field, const char* expected) {
            QTest::newRow(name) << QByteArray(json) << QString::fromLatin1(field)
                                << QByteArray(expected);
        };
        // Message id text.
        row("msg_id", R"({"msg_id":"m1"})", "msgId", R"("m1")");
        // An empty msg_id is read as unset, the same as null or a missing key, so later code has a
        // single state for "no message id".
        row("msg_id empty", R"({"msg_id":""})", "msgId", "null");
        row("msg_id null", R"({"msg_id":null})", "msgId", "null");
        row("msg_id missing", "{}", "msgId", "null");
        row("msg_id large number", R"({"msg_id":9007199254740993})", "msgId",
            R"("9007199254740993")");
        // Sender: "id" before "user_id", "displayName" before "realname".
        row("sender id first", R"({"fromUser":{"id":"u1","user_id":"u2"}})", "fromUserId",
            R"("u1")");
        row("sender user_id", R"({"fromUser":{"user_id":"u2"}})", "fromUserId", R"("u2")");
        // Null counts as not given, so the search moves on to user_id. An empty string counts as
        // given, and the next row expects it to end the search with "".
        row("sender id null", R"({"fromUser":{"id":null,"user_id":"u2"}})", "fromUserId",
            R"("u2")");
        row("sender id empty stops the search", R"({"fromUser":{"id":"","user_id":"u2"}})",
            "fromUserId", R"("")");
        row("sender id number", R"({"fromUser":{"id":42}})", "fromUserId", R"("42")");
        row("sender id large number", R"({"fromUser":{"id":9007199254740993}})", "fromUserId",
            R"("9007199254740993")");
        // A sender that is not a map gives empty sender fields. The text is not taken as the id,
        // and a list is not searched for a map inside it.
        row("sender as text", R"({"fromUser":"u1"})", "fromUserId", R"("")");
        row("sender as list", R"({"fromUser":[{"id":"u1"}]})", "fromUserId", R"("")");
        row("sender display name first",
            R"({"fromUser":{"displayName":"Ann","realname":"Ann Li"}})", "fromUserName",
            R"("Ann")");
        row("sender real name", R"({"fromUser":{"realname":"Ann Li"}})", "fromUserName",
            R"("Ann Li")");
        // The name follows the same rule as the id: null falls through to realname, while the
        // empty text two rows on does not.
        row("sender display name null", R"({"fromUser":{"displayName":null,"realname":"Ann Li"}})",
            "fromUserName", R"("Ann Li")");
        row("sender display name empty stops the search",
            R"({"fromUser":{"displayName":"","realname":"Ann Li"}})", "fromUserName", R"("")");
        row("sender avatar", R"({"fromUser":{"avatar":"a.png"}})", "fromUserAvatar", R"("a.png")");
        row("top-level avatar is not the sender's", R"({"avatar":"a.png"})", "fromUserAvatar",
            R"("")");
        // Recipient and content texts, numbers as their text.
        row("toContactId number", R"({"toContactId":5})", "toContactId", R"("5")");
        row("toContactId group", R"({"toContactId":"group-7"})", "toContactId", R"("group-7")");
        row("toUser", R"({"toUser":"u9"})", "toUser", R"("u9")");
        row("content number", R"({"content":5})", "content", R"("5")");
        // Null gives an empty string, not the word "null", whereas the number 5 above is kept as
        // its text.
        row("content null", R"({"content":null})", "content", R"("")");
        row("content blanks kept", R"({"content":"  "})", "content", R"("  ")");
        // Type.
        row("type", R"({"type":"image"})", "type", R"("image")");
        // Missing, empty and null types are all read as "text", so a message read from the server
        // has a non-empty type in these cases. The overlay rows further down rely on this.
        row("type missing", "{}", "type", R"("text")");
        row("type empty", R"({"type":""})", "type", R"("text")");
        row("type null", R"({"type":null})", "type", R"("text")");
        // Status: only "going" and "failed" survive.
        row("status missing", "{}", "status", R"("sent")");
        row("status going", R"({"status":"going"})", "status", R"("going")");
        row("status failed", R"({"status":"failed"})", "status", R"("failed")");
        row("status sent", R"({"status":"sent"})", "status", R"("sent")");
        row("status other word", R"({"status":"read"})", "status", R"("sent")");
        // The comparison is exact: neither case nor surrounding blanks are forgiven, and whatever
        // does not match is read as "sent".
        row("status upper case", R"({"status":"GOING"})", "status", R"("sent")");
        row("status with a blank", R"({"status":"failed "})", "status", R"("sent")");
        row("status number", R"({"status":1})", "status", R"("sent")");
        row("status null", R"({"status":null})", "status", R"("sent")");
        // Send time in seconds or milliseconds.
        row("sendTime seconds", R"({"sendTime":1700000000})", "sendTime", "1700000000000");
        row("sendTime seconds as text", R"({"sendTime":"1700000000"})", "sendTime",
            "1700000000000");
        row("sendTime milliseconds", R"({"sendTime":1700000000123})", "sendTime", "1700000000123");
        // The limit between the units is 90000000000. One below it is taken as seconds and
        // multiplied by 1000, giving 89999999999000; the limit itself, in the next row, is taken
        // as milliseconds and left alone.
        row("sendTime last seconds", R"({"sendTime":89999999999})", "sendTime", "89999999999000");
        row("sendTime first milliseconds", R"({"sendTime":90000000000})", "sendTime",
            "90000000000");
        row("sendTime zero", R"({"sendTime":0})", "sendTime", "0");
        // Negative times become 0, the same value as for unreadable input, so 0 stands for "no
        // time" and the overlay can treat it as empty.
        row("sendTime negative", R"({"sendTime":-1700000000})", "sendTime", "0");
        row("sendTime word", R"({"sendTime":"now"})", "sendTime", "0");
        row("sendTime null", R"({"sendTime":null})", "sendTime", "0");
        // A boolean is not converted to 1, although the flags below do accept true as 1.
        row("sendTime flag", R"({"sendTime":true})", "sendTime", "0");
        // Mentions.
        row("at texts", R"({"at":["u1","u2"]})", "atUsers", R"(["u1","u2"])");
        // List entries become text, so a numeric user id can be compared with ids that arrived as
        // strings.
        row("at number and text", R"({"at":[12,"u3"]})", "atUsers", R"(["12","u3"])");
        row("at large number", R"({"at":[9007199254740993]})", "atUsers",
            R"(["9007199254740993"])");
        // Anything but a JSON list gives no mentions; a text is not split at its commas.
        row("at comma text", R"({"at":"u1,u2"})", "atUsers", "[]");
        row("at map", R"({"at":{"0":"u1"}})", "atUsers", "[]");
        row("at null", R"({"at":null})", "atUsers", "[]");
        // Extension map and the mobile flag inside it.
        row("extends map", R"({"extends":{"duration":3,"width":640}})", "ext",
            R"({"duration":3,"width":640})");
        // A text is not parsed as JSON even when it holds a map, so ext stays empty.
        row("extends text", R"({"extends":"{}"})", "ext", "{}");
        row("extends list", R"({"extends":[{"isMobile":1}]})", "ext", "{}");
        row("extends null", R"({"extends":null})", "ext", "{}");
        row("isMobile", R"({"extends":{"isMobile":1}})", "isMobile", "1");
        row("isMobile text", R"({"extends":{"isMobile":"1"}})", "isMobile", "1");
        row("isMobile true", R"({"extends":{"isMobile":true}})", "isMobile", "1");
        row("isMobile in a list", R"({"extends":[{"isMobile":1}]})", "isMobile", "0");
        row("isMobile in a text", R"({"extends":"{\u0022isMobile\u0022:1}"})", "isMobile", "0");
        row("isMobile at the top level is not read", R"({"isMobile":1})", "isMobile", "0");
        // Flags.
        row("is_group", R"({"is_group":1})", "isGroup", "1");
        row("is_group text", R"({"is_group":"1"})", "isGroup", "1");
        row("is_group true", R"({"is_group":true})", "isGroup", "1");
        // Text that is not a number and values of another kind count as 0, so a flag is not raised
        // by input that cannot be read.
        row("is_group word", R"({"is_group":"yes"})", "isGroup", "0");
        row("is_group list", R"({"is_group":[1]})", "isGroup", "0");
        row("is_undo text", R"({"is_undo":"1"})", "isUndo", "1");
        row("is_undo missing", "{}", "isUndo", "0");
        // The server's is_read does not reach the field. A test that needs a copy with isRead set
        // has to assign it, as overlayFlagsOnlyRise does.
        row("is_read is never read", R"({"is_read":1})", "isRead", "0");
        row("is_read text is never read", R"({"is_read":"1"})", "isRead", "0");
        // The conversation is the caller's; the local id comes only from the store.
        row("conversation given by the caller", R"({"conversation_id":"x","toContactId":"y"})",
            "conversationId", R"("c1")");
        row("no local id", R"({"local_id":5})", "localId", "null");
    }
    void lenientReading()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, field);
        QFETCH(QByteArray, expected);
        const Message m = Message::fromServerJson(parse(json), "c1");
        // value() on an unknown name would return Undefined, so a misspelt name in the table is
        // reported here by name instead of as a confusing difference in values.
        QVERIFY2(fields(m).contains(field), qPrintable(field));
        QCOMPARE(shown(fields(m).value(field)), shown(value(expected)));
    }

    void keepsTheServerKeys()
    {
        // Mixes keys that have a field of their own with unknown ones, nested data and an explicit
        // null, to show that extra holds more than the keys Message understands.
        const QJsonObject server =
            parse(R"({"id":9007199254740993,"msg_id":"m1","type":"text","content":"hi",)"
                  R"("fromUser":{"id":"u1"},"extends":{"isMobile":1},"file_id":7,)"
                  R"("pid":{"deep":[1,{"x":null}]},"nothing":null,"status":"going"})");
        const Message m = Message::fromServerJson(server, "c1");
        QJsonObject extra = server;
        // fromUser and extends are the two keys left out of extra; the rest stays exactly as sent,
        // file_id, pid and the null included.
        extra.remove("fromUser");
        extra.remove("extends");
        QCOMPARE(shown(m.extra), shown(extra));
        // The key set records what was sent, not what was kept. It therefore includes fromUser and
        // extends, which are missing from extra, and "nothing", whose value is null.
        QCOMPARE(shown(fields(m).value(u"serverKeys")),
                 shown(value(R"(["content","extends","file_id","fromUser","id","msg_id",)"
                             R"("nothing","pid","status","type"])")));
        // Stored as text and read back, nothing changes, large ids included.
        QCOMPARE(mapFromJsonText(jsonText(m.extra)), m.extra);
        QCOMPARE(mapFromJsonText(jsonText(m.ext)), m.ext);
        QCOMPARE(textListFromJsonText(jsonText(m.atUsers)), m.atUsers);
        QCOMPARE(mapFromJsonText(jsonText(m.extra)).value(u"id").toInteger(),
                 qint64(9007199254740993));

        // Sender and extension maps of the wrong kind are left out all the same.
        const Message odd = Message::fromServerJson(
            parse(R"({"fromUser":"u1","extends":[1],"content":"x"})"), "c1");
        QCOMPARE(shown(odd.extra), shown(value(R"({"content":"x"})")));
    }

    void wholeMessage()
    {
        // Numbers and flags arrive as text here, and the sender uses the second-choice keys
        // user_id and realname, so the conversions are tested together in one message.
        const Message m = Message::fromServerJson(
            parse(R"({"id":"5","msg_id":"m5","type":"voice","content":"v.m4a",)"
                  R"("sendTime":"1700000000","at":["u3"],"is_group":"1","is_undo":0,)"
                  R"("toContactId":"group-2","toUser":"u1","status":"failed",)"
                  R"("fromUser":{"user_id":"u2","realname":"Bo","avatar":"b.png"},)"
                  R"("extends":{"duration":"3","isMobile":"1"}})"),
            "group-2");
        // Converted fields and raw values are expected side by side: serverId is 5 while extra
        // keeps "5", and sendTime is 1700000000000 while extra keeps "1700000000". Values inside
        // ext are not converted either, so duration stays "3" although isMobile is raised to 1.
        const QJsonObject expected = parse(
            R"({"localId":null,"serverId":5,"msgId":"m5","clientId":null,)"
            R"("conversationId":"group-2","fromUserId":"u2","fromUserName":"Bo",)"
            R"("fromUserAvatar":"b.png","toContactId":"group-2","toUser":"u1","type":"voice",)"
            R"("content":"v.m4a","sendTime":1700000000000,"atUsers":["u3"],)"
            R"("ext":{"duration":"3","isMobile":"1"},"isGroup":1,"isRead":0,"isUndo":0,)"
            R"("isMobile":1,"status":"failed",)"
            R"("extra":{"id":"5","msg_id":"m5","type":"voice","content":"v.m4a",)"
            R"("sendTime":"1700000000","at":["u3"],"is_group":"1","is_undo":0,)"
            R"("toContactId":"group-2","toUser":"u1","status":"failed"},)"
            R"("serverKeys":["at","content","extends","fromUser","id","is_group","is_undo",)"
            R"("msg_id","sendTime","status","toContactId","toUser","type"]})");
        QCOMPARE(shown(fields(m)), shown(expected));
    }

    // The conversation is named after the recipient, unless the recipient is the user. In that
    // case it is named after toUser, which holds the other side in those rows. With userId u1, a
    // message to u2 belongs to u2, and a message to u1 with toUser u2 belongs to u2 as well.
    void conversationIdFor_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QString>("expected");
        QTest::newRow("to a peer") << QByteArray(R"({"toContactId":"u2","toUser":"u1"})") << "u1"
                                   << "u2";
        QTest::newRow("to a group")
            << QByteArray(R"({"toContactId":"group-7","toUser":"u3"})") << "u1"
            << "group-7";
        QTest::newRow("to me, from the sender")
            << QByteArray(R"({"toContactId":"u1","toUser":"u2"})") << "u1"
            << "u2";
        // With no one else to name, the result falls back to the recipient, which here is the
        // user's own id, so it does not become empty.
        QTest::newRow("to me, sender empty")
            << QByteArray(R"({"toContactId":"u1","toUser":""})") << "u1"
            << "u1";
        QTest::newRow("to me, sender missing") << QByteArray(R"({"toContactId":"u1"})") << "u1"
                                               << "u1";
        // Both ids are turned into text before they are compared, so the number 1 matches the user
        // id "1".
        QTest::newRow("ids as numbers") << QByteArray(R"({"toContactId":1,"toUser":2})") << "1"
                                        << "2";
        // The two ids differ by 2 and lie beyond exact double range. Rounding would change their
        // digits, so the recipient would no longer match the user id.
        QTest::newRow("large ids as numbers")
            << QByteArray(R"({"toContactId":9007199254740993,"toUser":9007199254740995})")
            << "9007199254740993"
            << "9007199254740995";
        // Without a recipient the result is empty; toUser is used only when the recipient is the
        // user.
        QTest::newRow("no recipient") << QByteArray(R"({"toUser":"u2"})") << "u1"
                                      << "";
        // A recipient that is a map is kept as its compact JSON text, not searched for an id.
        QTest::newRow("recipient as a map") << QByteArray(R"({"toContactId":{"id":"u2"}})") << "u1"
                                            << R"({"id":"u2"})";
    }
    void conversationIdFor()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, userId);
        QFETCH(QString, expected);
        QCOMPARE(Message::conversationIdFor(parse(json), userId), expected);
    }

    // A stored message (localJson, local id 7, no key set) with a server copy
    // read from a map: a field is taken only when its key was sent and the
    // value is not empty.
    void overlay_data()
    {
        QTest::addColumn<QByteArray>("server");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QByteArray>("expected");
        auto row = [](const char* name, const char* server, const char* field,
                      const char* expected) {
            QTest::newRow(name) << QByteArray(server) << QString::fromLatin1(field)
                                << QByteArray(expected);
        };
        row("content key missing", R"({"msg_id":"m1"})", "content", R"("hello")");
        row("content empty", R"({"content":""})", "content", R"("hello")");
        row("content", R"({"content":"hi"})", "content", R"("hi")");
        // The copy itself holds the type "text" here, because that is the default for a missing
        // key. Only the key set prevents it from replacing "image".
        row("type key missing", R"({"content":"hi"})", "type", R"("image")");
        // The copy reads an empty type as "text" before the overlay sees it.
        row("type empty", R"({"type":""})", "type", R"("text")");
        row("type", R"({"type":"video"})", "type", R"("video")");
        row("toContactId key missing", "{}", "toContactId", R"("u2")");
        row("toContactId", R"({"toContactId":"u5"})", "toContactId", R"("u5")");
        row("toUser key missing", "{}", "toUser", R"("u1")");
        row("toUser empty", R"({"toUser":""})", "toUser", R"("u1")");
        row("sender missing keeps id", "{}", "fromUserId", R"("u1")");
        row("sender missing keeps name", "{}", "fromUserName", R"("Ann")");
        row("sender missing keeps avatar", "{}", "fromUserAvatar", R"("a.png")");
        // The parts of the sender are decided one by one. This copy brings a name but no id, so
        // the name is replaced, as the next row shows, and the id u1 remains.
        row("sender name only, id kept", R"({"fromUser":{"displayName":"Bee"}})", "fromUserId",
            R"("u1")");
        row("sender name only, name taken", R"({"fromUser":{"displayName":"Bee"}})", "fromUserName",
            R"("Bee")");
        // The key fromUser was sent, but it is not a map and was read as empty fields, so the
        // second condition, a non-empty value, keeps the local id.
        row("sender of the wrong kind", R"({"fromUser":"u9"})", "fromUserId", R"("u1")");
        row("msg_id key missing", "{}", "msgId", R"("m1")");
        row("msg_id empty", R"({"msg_id":""})", "msgId", R"("m1")");
        row("msg_id", R"({"msg_id":"m2"})", "msgId", R"("m2")");
        row("server id missing", "{}", "serverId", "100");
        row("server id", R"({"id":"200"})", "serverId", "200");
        row("server id large", R"({"id":9007199254740993})", "serverId", "9007199254740993");
        // An "id" that is not numeric fills only clientId in the copy. The server id 100 therefore
        // stays, and the next row shows that the client id is taken alongside it.
        row("client id instead of a server id", R"({"id":"tmp-1"})", "serverId", "100");
        row("client id taken", R"({"id":"tmp-1"})", "clientId", R"("tmp-1")");
        row("sendTime key missing", "{}", "sendTime", "1700000000000");
        // Zero counts as empty, and so does a word, which is read as zero.
        row("sendTime zero", R"({"sendTime":0})", "sendTime", "1700000000000");
        row("sendTime word", R"({"sendTime":"soon"})", "sendTime", "1700000000000");
        row("sendTime", R"({"sendTime":1700000500})", "sendTime", "1700000500000");
        row("at key missing", "{}", "atUsers", R"(["u2"])");
        row("at empty", R"({"at":[]})", "atUsers", R"(["u2"])");
        row("at not a list", R"({"at":"u3"})", "atUsers", R"(["u2"])");
        row("at", R"({"at":["u3"]})", "atUsers", R"(["u3"])");
        row("extends key missing", "{}", "ext", R"({"quote":{"msg_id":"m0"}})");
        row("extends empty", R"({"extends":{}})", "ext", R"({"quote":{"msg_id":"m0"}})");
        row("extends not a map", R"({"extends":"x"})", "ext", R"({"quote":{"msg_id":"m0"}})");
        // The map is replaced as a whole, not merged: the local "quote" entry is gone. This
        // differs from extra, whose entries are merged key by key.
        row("extends", R"({"extends":{"width":1}})", "ext", R"({"width":1})");
        row("is_group key missing", "{}", "isGroup", "1");
        // A zero is treated as empty, so a group message cannot turn into a single one, while
        // another non-zero value such as the 2 below does replace the 1.
        row("is_group zero", R"({"is_group":0})", "isGroup", "1");
        row("is_group other kind", R"({"is_group":2})", "isGroup", "2");
        // Status does not depend on its key. The copy reads a missing status as "sent", and that
        // replaces the local "going".
        row("status missing reads as sent", R"({"content":"hi"})", "status", R"("sent")");
        // "failed" from a copy does not replace the local "going"; overlayStatus goes through the
        // mixed pairs.
        row("status failed", R"({"status":"failed"})", "status", R"("going")");
        row("status going", R"({"status":"going"})", "status", R"("going")");
        row("local id always kept", R"({"local_id":99})", "localId", "7");
        // The result has no key set even though the copy had one, so it has the same form as a
        // message from the store.
        row("no key set afterwards", R"({"content":"hi"})", "serverKeys", "null");
    }
    void overlay()
    {
        QFETCH(QByteArray, server);
        QFETCH(QString, field);
        QFETCH(QByteArray, expected);
        const Message local = stored(localJson);
        const Message copy = Message::fromServerJson(parse(server), "c1");
        // The direction matters: the local message is the base and the server copy is the
        // argument. Swapping them would keep the server's local id, which is unset.
        QCOMPARE(shown(fields(local.overlayWith(copy)).value(field)), shown(value(expected)));
    }

    // isRead, isUndo and isMobile may go from 0 to 1 but not back. Five cases are run for each
    // flag, fifteen rows in total.
    void overlayFlagsOnlyRise_data()
    {
        QTest::addColumn<QString>("flag");
        QTest::addColumn<qint64>("local");
        QTest::addColumn<qint64>("server");
        QTest::addColumn<qint64>("expected");
        for (const char* flag : {"isRead", "isUndo", "isMobile"}) {
            auto row = [flag](const char* name, qint64 local, qint64 server, qint64 expected) {
                // The flag is part of the row name, so a failure tells which of the three broke,
                // for example "isUndo rises".
                QTest::addRow("%s %s", flag, name)
                    << QString::fromLatin1(flag) << local << server << expected;
            };
            row("rises", 0, 1, 1);
            row("never cleared", 1, 0, 1);
            row("stays", 1, 1, 1);
            row("stays clear", 0, 0, 0);
            // A 2 from the server does not raise the flag, unlike isGroup, where 2 is taken over.
            row("only 1 counts", 0, 2, 0);
        }
    }
    void overlayFlagsOnlyRise()
    {
        QFETCH(QString, flag);
        QFETCH(qint64, local);
        QFETCH(qint64, server);
        QFETCH(qint64, expected);
        // The conditional yields a reference to one of the three members, so the assignment writes
        // into the message itself. A name that is neither isRead nor isUndo ends up at isMobile.
        auto set = [&flag](Message& m, qint64 v) {
            (flag == u"isRead" ? m.isRead : flag == u"isUndo" ? m.isUndo : m.isMobile) = v;
        };
        Message mine = stored(localJson);
        set(mine, local);
        // Sent with every key, so presence is no reason to keep the local flag.
        Message copy = Message::fromServerJson(
            parse(R"({"is_read":1,"is_undo":1,"extends":{"isMobile":1}})"), "c1");
        set(copy, server);
        QCOMPARE(fields(mine.overlayWith(copy)).value(flag).toInteger(), expected);
    }

    // Of the pairs tested, a copy changes the local status only when it says "sent". "going" and
    // "failed" from a copy leave the local value alone, so a delivered message does not go back to
    // pending or failed.
    void overlayStatus_data()
    {
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("expected");
        QTest::newRow("going, echo sent") << "going"
                                          << "sent"
                                          << "sent";
        QTest::newRow("failed, echo sent") << "failed"
                                           << "sent"
                                           << "sent";
        QTest::newRow("sent, copy failed") << "sent"
                                           << "failed"
                                           << "sent";
        QTest::newRow("sent, copy going") << "sent"
                                          << "going"
                                          << "sent";
        QTest::newRow("going, copy failed") << "going"
                                            << "failed"
                                            << "going";
        QTest::newRow("failed, copy going") << "failed"
                                            << "going"
                                            << "failed";
    }
    void overlayStatus()
    {
        QFETCH(QString, local);
        QFETCH(QString, server);
        QFETCH(QString, expected);
        // copyWith leaves the rest of the stored message as it was, so the rows differ in nothing
        // but the status.
        const Message mine = stored(localJson).copyWith({.status = local});
        const Message copy = Message::fromServerJson(QJsonObject{{"status", server}}, "c1")
                                 .copyWith({.status = server});
        QCOMPARE(mine.overlayWith(copy).status, expected);
    }

    void overlayMergesExtra()
    {
        Message mine = stored(localJson);
        // "k" is present on both sides with different values, while "a" and localPath exist only
        // locally.
        mine.extra = parse(R"({"a":1,"k":"local","localPath":"/tmp/x"})");
        // Read from an empty map, the copy has nothing in extra, and the local entries must then
        // all remain.
        Message copy = Message::fromServerJson({}, "c1");
        QVERIFY(copy.extra.isEmpty());
        QCOMPARE(shown(mine.overlayWith(copy).extra), shown(mine.extra));

        // On a shared key the server wins, so "k" becomes "server". Entries found on one side only
        // are kept, which is how localPath survives, and the large id must not lose its last
        // digit.
        copy.extra = parse(R"({"b":2,"k":"server","id":9007199254740993})");
        QCOMPARE(shown(mine.overlayWith(copy).extra),
                 shown(value(R"({"a":1,"b":2,"id":9007199254740993,"k":"server",)"
                             R"("localPath":"/tmp/x"})")));
    }

    void overlayConversation_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty keeps the local one") << ""
                                                   << "c1";
        QTest::newRow("server copy's") << "c2"
                                       << "c2";
    }
    void overlayConversation()
    {
        QFETCH(QString, server);
        QFETCH(QString, expected);
        // The conversation is passed as an argument and is not among the sent keys, so only its
        // being empty or not decides whether it replaces c1.
        const Message copy = Message::fromServerJson(QJsonObject{{"content", "x"}}, server);
        QCOMPARE(stored(localJson).overlayWith(copy).conversationId, expected);
    }

    // A copy the client built itself has no key set: every non-empty field
    // counts, every empty one keeps the local value.
    void overlayWithClientBuiltCopy()
    {
        // clientId and extra are given local values that the copy lacks, so the comparison also
        // shows that an empty copy does not erase them.
        Message mine = stored(localJson);
        mine.clientId = "tmp-1";
        mine.extra = parse(R"({"fileName":"a.png"})");
        Message copy;
        copy.content = "";
        copy.type = "video";
        copy.fromUserName = "Bee";
        copy.sendTime = 1700000900000;
        copy.atUsers = {"u4"};
        // These two optionals are set but hold empty text, which must count as empty just like an
        // unset one. The local "m1" and "tmp-1" stay.
        copy.msgId = "";
        copy.clientId = "";
        copy.isGroup = 0;
        // Not taken over, because the local status is "going" and a copy's "failed" does not
        // replace it.
        copy.status = Message::statusFailed;
        copy.localId = 99;
        // Guards the precondition of this test: with a key set present, the fields would be judged
        // by their keys and the result would prove something else.
        QVERIFY(!copy.serverKeys);

        // Starting from the local message means that each field not listed below must come out
        // unchanged, the local id 7 included.
        QJsonObject expected = fields(mine);
        expected["type"] = "video";
        expected["fromUserName"] = "Bee";
        expected["sendTime"] = qint64(1700000900000);
        expected["atUsers"] = QJsonArray{"u4"};
        QCOMPARE(shown(fields(mine.overlayWith(copy))), shown(expected));
    }

    // Only the key set decides presence: a copy whose fields are all filled
    // but whose map named none of their keys changes only what needs no key.
    void overlayIgnoresFieldsWhoseKeyWasNotSent()
    {
        const Message mine = stored(localJson);
        Message copy;
        // The set exists but names a single key that belongs to no field. This is not the same as
        // having no set, in which case the filled fields below would be taken over.
        copy.serverKeys = ServerKeys(QJsonObject{{QStringLiteral("unrelated"), 1}});
        copy.localId = 99;
        copy.serverId = 200;
        copy.msgId = "m9";
        copy.clientId = "tmp-9";
        copy.conversationId = "c9";
        copy.fromUserId = "u9";
        copy.fromUserName = "Nine";
        copy.fromUserAvatar = "n.png";
        copy.toContactId = "u8";
        copy.toUser = "u7";
        copy.type = "file";
        copy.content = "f.zip";
        copy.sendTime = 1700000900000;
        copy.atUsers = {"u6"};
        copy.ext = QJsonObject{{"size", 3}};
        // Not expected in the result: isGroup needs its key, whereas the three flags after it do
        // not.
        copy.isGroup = 2;
        copy.isRead = 1;
        copy.isUndo = 1;
        copy.isMobile = 1;
        copy.status = Message::statusSent;
        copy.extra = QJsonObject{{"unrelated", true}};

        // Only the fields changed below may differ from the local message. The copy's msgId,
        // sender, type, content, time, mentions and ext are all filled, yet they must have no
        // effect, and neither must its local id 99.
        QJsonObject expected = fields(mine);
        expected["serverId"] = 200;
        expected["clientId"] = "tmp-9";
        expected["conversationId"] = "c9";
        expected["isRead"] = 1;
        expected["isUndo"] = 1;
        expected["isMobile"] = 1;
        expected["status"] = "sent";
        // extra is merged without asking for a key, so the result holds the local entries plus the
        // new one.
        QJsonObject extra = mine.extra;
        extra.insert("unrelated", true);
        expected["extra"] = extra;
        QCOMPARE(shown(fields(mine.overlayWith(copy))), shown(expected));
    }

    // An empty byte array in the first two columns means that the change is not requested, while
    // the expected columns always hold a full JSON value.
    void copyWith_data()
    {
        QTest::addColumn<QByteArray>("localId");
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QByteArray>("expectedLocalId");
        QTest::addColumn<QByteArray>("expectedStatus");
        QTest::newRow("nothing") << QByteArray() << QByteArray() << QByteArray("null")
                                 << QByteArray(R"("going")");
        QTest::newRow("local id") << QByteArray("9007199254740993") << QByteArray()
                                  << QByteArray("9007199254740993") << QByteArray(R"("going")");
        QTest::newRow("status") << QByteArray() << QByteArray(R"("failed")") << QByteArray("null")
                                << QByteArray(R"("failed")");
        QTest::newRow("both") << QByteArray("3") << QByteArray(R"("sent")") << QByteArray("3")
                              << QByteArray(R"("sent")");
    }
    void copyWith()
    {
        QFETCH(QByteArray, localId);
        QFETCH(QByteArray, status);
        QFETCH(QByteArray, expectedLocalId);
        QFETCH(QByteArray, expectedStatus);
        // Read directly rather than through stored(), so the local id starts out unset and the key
        // set is still there to be checked after copying.
        const Message original = Message::fromServerJson(parse(localJson), "c1");
        Message::Changes changes;
        // Assigned only when the row gives a value. An optional left unset tells copyWith to keep
        // the original's value, so the "nothing" row must not touch it.
        if (!localId.isEmpty())
            changes.localId = value(localId).toInteger();
        if (!status.isEmpty())
            changes.status = value(status).toString();
        const Message copy = original.copyWith(changes);

        QJsonObject expected = fields(original);
        expected["localId"] = value(expectedLocalId);
        expected["status"] = value(expectedStatus);
        // Every other field, the server keys included, stays.
        QCOMPARE(shown(fields(copy)), shown(expected));
        // isFailed() has to follow the new status, not the one of the message that was copied.
        QCOMPARE(copy.isFailed(), expectedStatus == R"("failed")");
    }

    // The sender id is sent as the number 12 and held as text. It must equal the user id as a
    // whole: neither the shorter "1" nor the longer "120" may match.
    void isMine()
    {
        const Message m = Message::fromServerJson(parse(R"({"fromUser":{"id":12}})"), "c1");
        QVERIFY(m.isMine("12"));
        QVERIFY(!m.isMine("1"));
        QVERIFY(!m.isMine("120"));
    }

    // Content is cut after twenty characters, and an ellipsis is added only if something was cut.
    void logText_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("shownContent");
        const QString twenty = QStringLiteral("abcdefghijklmnopqrst");
        const QString face = QStringLiteral("😀");
        QTest::newRow("short") << "hi"
                               << "hi";
        QTest::newRow("exactly twenty") << twenty << twenty;
        QTest::newRow("twenty-one") << twenty + "u" << twenty + "…";
        // Each face takes two UTF-16 units, so twenty of them make a QString of length 40 that
        // must still be shown in full. Counting with size() would cut it in half.
        QTest::newRow("pairs are characters") << face.repeated(20) << face.repeated(20);
        // 21 characters in 23 units. The cut after twenty characters falls at unit 21, behind the
        // first face; a cut at unit 20 would leave half of its pair.
        QTest::newRow("a pair is never split")
            << QString(19, u'x') + face + face << QString(19, u'x') + face + "…";
        QTest::newRow("CJK") << QStringLiteral("你").repeated(21)
                             << QStringLiteral("你").repeated(20) + "…";
    }
    void logText()
    {
        QFETCH(QString, content);
        QFETCH(QString, shownContent);
        Message m;
        // Too large for a double, so the log text also shows whether the id is printed with its
        // exact digits.
        m.serverId = 9007199254740993;
        m.type = "text";
        m.content = content;
        m.conversationId = "group-2";
        m.sendTime = 1700000000123;
        const QString text = m.toString();
        QVERIFY2(text.startsWith(u"Message(#9007199254740993"), qPrintable(text));
        // The quotes are part of the search, so content that was cut too late or not at all does
        // not match.
        QVERIFY2(text.contains(u'"' + shownContent + u'"'), qPrintable(text));
        QVERIFY2(text.contains(u"group-2"), qPrintable(text));
        QVERIFY2(text.contains(u"1700000000123"), qPrintable(text));
        QVERIFY2(text.contains(u"text"), qPrintable(text));
    }

    // Two separate reads of the same JSON must be equal, and a difference in just the
    // conversation, the local id or extra must be enough to make messages unequal.
    void equality()
    {
        const Message a = Message::fromServerJson(parse(localJson), "c1");
        QCOMPARE(a, Message::fromServerJson(parse(localJson), "c1"));
        QVERIFY(a != Message::fromServerJson(parse(localJson), "c2"));
        QVERIFY(a != a.copyWith({.localId = 1}));
        Message b = a;
        b.extra.insert("k", 1);
        QVERIFY(a != b);
    }
};

// Runs the tests with a QCoreApplication and without the GUI classes, so no display is needed.
QTEST_GUILESS_MAIN(TestMessage)
#include "tst_message.moc"
