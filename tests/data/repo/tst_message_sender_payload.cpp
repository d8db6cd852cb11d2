/*
 * Checks what the message sender builds without sending anything: the request body, the quote
 * object, the group call text and the printed form of a send result. Each test is a pair of slots:
 * the one ending in _data fills a table, and Qt Test runs its partner once per row, which reads
 * the columns back with QFETCH and compares the built value with the expected one. Expected bodies
 * start from a shared plain body, so a row shows just the keys it is about.
 */
#include "data/repo/message_sender.h"
#include "data/model/outgoing_message.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

// Lets OutgoingPayload be a column of a test table. The macro has to stand outside any namespace,
// hence the full type name.
Q_DECLARE_METATYPE(tessaro::OutgoingPayload)

using namespace tessaro;

namespace {

// Stands in for a translator by returning the key itself in angle brackets, so an expected text
// shows which key was looked up: "common.image" gives "<common.image>".
QString marking(const QString& key, const TranslateParams&)
{
    return u'<' + key + u'>';
}
const Translate mark = marking;

QJsonObject object(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // A parse error only warns and yields an empty object; the test then goes on, and the warning
    // explains the mismatch that follows.
    if (error.error != QJsonParseError::NoError)
        qWarning() << "bad fixture" << error.errorString() << json;
    return document.object();
}

UserInfo alice()
{
    // Built from a server map rather than by setting fields. The expected "fromUser" holds these
    // three keys plus an "id" equal to "user_id".
    return UserInfo::fromJson(object(R"({"user_id":"7","realname":"Alice","avatar":"a.png"})"));
}

// The body the server gets for a plain one-to-one text; each row changes a few keys.
QJsonObject plainBody()
{
    return object(R"({
        "id": "c-1", "sendTime": 1700000000123, "status": "going", "type": "text",
        "content": "hi", "is_read": 0, "is_group": 0, "file_id": 0, "file_cate": 0,
        "fileName": "", "fileSize": 0, "extends": null,
        "fromUser": {"user_id": "7", "realname": "Alice", "avatar": "a.png", "id": "7"},
        "from_user": "7", "toContactId": "8"})");
}

// The counterpart of plainBody(): change both together, since the rows start from this pair.
// Fields not set here, such as isGroup and fileId, must default to the zeros and empty texts
// expected there.
OutgoingPayload plainPayload()
{
    OutgoingPayload p;
    p.clientId = QStringLiteral("c-1");
    p.content = QStringLiteral("hi");
    p.sendTime = 1700000000123;
    p.toContactId = QStringLiteral("8");
    p.type = QStringLiteral("text");
    p.user = alice();
    return p;
}

// Takes the body by value and returns the changed copy. insert() replaces a key that exists and
// adds one that doesn't, but nothing here can remove a key.
QJsonObject with(QJsonObject body, const QJsonObject& changes)
{
    for (auto it = changes.begin(); it != changes.end(); ++it)
        body.insert(it.key(), it.value());
    return body;
}

} // namespace

class TestMessageSenderPayload : public QObject {
    Q_OBJECT

private slots:
    void payload_data()
    {
        QTest::addColumn<OutgoingPayload>("payload");
        QTest::addColumn<QJsonObject>("body");

        QTest::newRow("plain text: no at, no pid, extends null") << plainPayload() << plainBody();

        OutgoingPayload mentions = plainPayload();
        // The list is expected as a JSON array of texts, and the group flag as the number 1, not
        // as true.
        mentions.at = QStringList{"8", "9"};
        mentions.isGroup = 1;
        mentions.toContactId = QStringLiteral("group-1");
        QTest::newRow("mentions in a group")
            << mentions
            << with(plainBody(),
                    object(R"({"at":["8","9"],"is_group":1,"toContactId":"group-1"})"));

        OutgoingPayload quoting = plainPayload();
        const QJsonObject quote =
            object(R"({"msg_id":"m5","content":"Bob：yo","user_id":"8","realname":"Bob"})");
        // The same object is set as ext and as quote, yet the expected body holds it once, under
        // "extends"; a separate "quote" key would fail the key comparison.
        quoting.ext = quote;
        quoting.quote = quote;
        quoting.pid = QStringLiteral("m5");
        QTest::newRow("a quote: pid and the quote in extends")
            << quoting << with(plainBody(), QJsonObject{{"pid", "m5"}, {"extends", quote}});

        OutgoingPayload sticker = plainPayload();
        sticker.type = QStringLiteral("emoji");
        sticker.content = QStringLiteral("https://h/s.gif");
        sticker.fileId = 33;
        QTest::newRow("a sticker: its file id, extends null")
            << sticker
            << with(
                   plainBody(),
                   QJsonObject{{"type", "emoji"}, {"content", "https://h/s.gif"}, {"file_id", 33}});

        OutgoingPayload file = plainPayload();
        file.type = QStringLiteral("file");
        file.fileName = QStringLiteral("a.pdf");
        file.fileSize = 2048;
        // The map goes under "extends" as a nested object, where the plain body has null.
        file.ext = object(R"({"duration":3})");
        QTest::newRow("an ext map and file data")
            << file
            << with(plainBody(), object(R"({"type":"file","fileName":"a.pdf","fileSize":2048,
                                             "extends":{"duration":3}})"));

        OutgoingPayload anonymous = plainPayload();
        // An empty client id must still be sent as "id": "", not dropped from the body.
        anonymous.clientId.clear();
        anonymous.user = UserInfo{};
        anonymous.user.id = QStringLiteral("7");
        // This user has no server map behind it, so the expected sender is what toJson() gives,
        // with "id" added. The plain body's "from_user" still fits because the id is "7" here too.
        QJsonObject fallbackUser = anonymous.user.toJson();
        fallbackUser.insert("id", "7");
        QTest::newRow("no client id, a user without a server map")
            << anonymous << with(plainBody(), QJsonObject{{"id", ""}, {"fromUser", fallbackUser}});
    }

    void payload()
    {
        QFETCH(OutgoingPayload, payload);
        QFETCH(QJsonObject, body);

        const QJsonObject built = buildOutgoingPayload(payload);
        // keys() is sorted, so insertion order doesn't matter. QCOMPARE leaves the slot on
        // failure, so a missing or extra key is reported as such before the values are compared.
        QCOMPARE(built.keys(), body.keys()); // no key more or less, "pid" and "at" included
        QCOMPARE(built, body);
    }

    // The expected texts join name and content with the full-width colon "：", not the ASCII one.
    void quote_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("msgId");
        QTest::addColumn<QString>("quoted");

        // Typed text: "<" and "&" are text, only the line is made one.
        QTest::newRow("text, typed markup kept on one line")
            << "text"
            << "<p>see  you</p>\n<br>soon &amp; bye"
            << "m1"
            << "Bob：<p>see you</p> <br>soon &amp; bye";
        // Same content as the row above, other type: the tags go, "&amp;" becomes "&", and the
        // double blank and the line break each shrink to one blank.
        QTest::newRow("event, rich text made one plain line")
            << "event"
            << "<p>see  you</p>\n<br>soon &amp; bye"
            << "m1"
            << "Bob：see you soon & bye";
        QTest::newRow("contact card text") << "contact"
                                           << "[card] Carol"
                                           << "m2"
                                           << "Bob：[card] Carol";
        // The address must not show in the quote. The square brackets are part of the built text,
        // while the angle brackets come from the translator above.
        QTest::newRow("picture: the kind's label") << "image"
                                                   << "https://h/p.png"
                                                   << "m3"
                                                   << "Bob：[<common.image>]";
        QTest::newRow("file: the kind's label") << "file"
                                                << "https://h/a.pdf"
                                                << "m4"
                                                << "Bob：[<common.file>]";
        QTest::newRow("not named by the server yet") << "text"
                                                     << "hi"
                                                     << ""
                                                     << "Bob：hi";
    }

    void quote()
    {
        QFETCH(QString, type);
        QFETCH(QString, content);
        QFETCH(QString, msgId);
        QFETCH(QString, quoted);

        Message message;
        message.type = type;
        message.content = content;
        // An empty column means the field is left unset, as opposed to assigned an empty string.
        if (!msgId.isEmpty())
            message.msgId = msgId;
        message.fromUserId = QStringLiteral("8");
        message.fromUserName = QStringLiteral("Bob");

        const QJsonObject quote = buildQuote(message, mark);
        QCOMPARE(quote.keys(), (QStringList{"content", "msg_id", "realname", "user_id"}));
        QCOMPARE(quote.value("content").toString(), quoted);
        // Without a message id the value must be JSON null. A missing key would read as undefined,
        // which is not equal to null.
        QCOMPARE(quote.value("msg_id"), msgId.isEmpty() ? QJsonValue() : QJsonValue(msgId));
        QCOMPARE(quote.value("user_id").toString(), QStringLiteral("8"));
        QCOMPARE(quote.value("realname").toString(), QStringLiteral("Bob"));
    }

    // Lengths are minutes and seconds with no hours part: 75 gives 01:15, and 3725 = 62 * 60 + 5
    // gives 62:05. The qint64() casts are needed because a cell's type must match its column's
    // exactly.
    void callRecordText_data()
    {
        QTest::addColumn<QString>("translation");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");

        QTest::newRow("placeholder replaced") << "群通话 {time}" << qint64(75) << "群通话 01:15";
        QTest::newRow("placeholder in the middle")
            << "Call lasted {time} in all" << qint64(3725) << "Call lasted 62:05 in all";
        QTest::newRow("no placeholder: a blank and the length appended")
            << "Group call" << qint64(75) << "Group call 01:15";
    }

    void callRecordText()
    {
        QFETCH(QString, translation);
        QFETCH(qint64, seconds);
        QFETCH(QString, text);

        // Records each key asked for and returns the row's text untouched, so filling in {time} is
        // left to the function under test.
        QStringList asked;
        const Translate translate = [&](const QString& key, const TranslateParams&) {
            asked << key;
            return translation;
        };
        QCOMPARE(groupCallRecordText(translate, seconds), text);
        // Exactly one lookup, with this key; a second one would make the list longer and fail.
        QCOMPARE(asked, QStringList{"group.callRecord"});
    }

    // Each row empties one more of the ids that take precedence, so the next in line has to show:
    // message id, client id, local id.
    void resultText_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("msgId");
        QTest::addColumn<QString>("clientId");
        QTest::addColumn<qint64>("localId");
        QTest::addColumn<QString>("text");

        QTest::newRow("the message id first") << true << "m9"
                                              << "c-1" << qint64(3) << "SendResult(ok=true, m9)";
        QTest::newRow("else the client id") << false << ""
                                            << "c-1" << qint64(3) << "SendResult(ok=false, c-1)";
        QTest::newRow("else the local id") << false << ""
                                           << "" << qint64(3) << "SendResult(ok=false, 3)";
    }

    void resultText()
    {
        QFETCH(bool, ok);
        QFETCH(QString, msgId);
        QFETCH(QString, clientId);
        QFETCH(qint64, localId);
        QFETCH(QString, text);

        SendResult result;
        result.ok = ok;
        if (!msgId.isEmpty())
            result.message.msgId = msgId;
        if (!clientId.isEmpty())
            result.message.clientId = clientId;
        // Set in every row, so the first two also prove that 3 stays out of the text while a
        // better id exists.
        result.message.localId = localId;
        QCOMPARE(result.toString(), text);
    }
};

// Starts the tests with a QCoreApplication and no GUI. The .moc include below is needed because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestMessageSenderPayload)
#include "tst_message_sender_payload.moc"
