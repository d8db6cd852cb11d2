#include "data/model/conversation.h"
#include "data/model/model_json.h"
#include "json_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace tessaro;
using tessaro::test::parse;
using tessaro::test::shown;
using tessaro::test::value;

namespace {

// Compared as text so that a failure shows both values and large integers are
// compared exactly.
QJsonObject fields(const Conversation& c)
{
    return QJsonObject{
        {"id", c.id},
        {"displayName", c.displayName},
        {"avatar", c.avatar},
        {"lastContent", c.lastContent},
        {"lastSendTime", c.lastSendTime},
        {"lastType", c.lastType},
        {"isGroup", c.isGroup},
        {"unread", c.unread},
        {"isAt", c.isAt},
        {"isTop", c.isTop},
        {"isNotice", c.isNotice},
        {"role", c.role},
        {"depId", c.depId},
        {"isOnline", c.isOnline},
        {"draft", c.draft},
        {"extra", c.extra},
    };
}

const char* const groupJson =
    R"({"id":"group-3","displayName":"Team","name":"team-old","avatar":"g.png",)"
    R"("lastContent":"hi","lastSendTime":1700000000,"type":"image","is_group":1,"unread":"4",)"
    R"("is_at":1,"is_top":1,"is_notice":0,"role":2,"dep_id":"12","is_online":0,"draft":"",)"
    R"("setting":{"nospeak":1,"invite":0},"notice":"Be kind","owner_id":9007199254740993})";

} // namespace

class TestConversation : public QObject {
    Q_OBJECT
private slots:
    void defaults()
    {
        const QByteArray expected = shown(
            value(R"({"id":"","displayName":"","avatar":"","lastContent":"","lastSendTime":0,)"
                  R"("lastType":"text","isGroup":0,"unread":0,"isAt":0,"isTop":0,"isNotice":1,)"
                  R"("role":0,"depId":0,"isOnline":0,"draft":"","extra":{}})"));
        QCOMPARE(shown(fields(Conversation())), expected);
        QCOMPARE(shown(fields(Conversation::fromServerJson({}))), expected);
        QCOMPARE(Conversation::fromServerJson({}), Conversation());
    }

    void lenientReading_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QByteArray>("expected");
        auto row = [](const char* name, const char* json, const char* field, const char* expected) {
            QTest::newRow(name) << QByteArray(json) << QString::fromLatin1(field)
                                << QByteArray(expected);
        };
        // Ids as numbers or text, kept exactly.
        row("id text", R"({"id":"group-3"})", "id", R"("group-3")");
        row("id number", R"({"id":5})", "id", R"("5")");
        row("id beyond double precision", R"({"id":9007199254740993})", "id",
            R"("9007199254740993")");
        row("id largest integer", R"({"id":9223372036854775807})", "id",
            R"("9223372036854775807")");
        row("id null", R"({"id":null})", "id", R"("")");
        row("id -1", R"({"id":-1})", "id", R"("-1")");
        // Title: "displayName", else "name".
        row("displayName first", R"({"displayName":"A","name":"B"})", "displayName", R"("A")");
        row("name", R"({"name":"B"})", "displayName", R"("B")");
        row("displayName null", R"({"displayName":null,"name":"B"})", "displayName", R"("B")");
        row("displayName empty stops the search", R"({"displayName":"","name":"B"})", "displayName",
            R"("")");
        row("displayName number", R"({"displayName":7})", "displayName", R"("7")");
        row("avatar", R"({"avatar":"a.png"})", "avatar", R"("a.png")");
        row("lastContent", R"({"lastContent":"[图片]"})", "lastContent", R"("[图片]")");
        row("lastContent null", R"({"lastContent":null})", "lastContent", R"("")");
        // Time of the last message, seconds or milliseconds.
        row("lastSendTime seconds", R"({"lastSendTime":1700000000})", "lastSendTime",
            "1700000000000");
        row("lastSendTime seconds as text", R"({"lastSendTime":"1700000000"})", "lastSendTime",
            "1700000000000");
        row("lastSendTime milliseconds", R"({"lastSendTime":1700000000123})", "lastSendTime",
            "1700000000123");
        row("lastSendTime zero", R"({"lastSendTime":0})", "lastSendTime", "0");
        row("lastSendTime negative", R"({"lastSendTime":-3})", "lastSendTime", "0");
        row("lastSendTime word", R"({"lastSendTime":"today"})", "lastSendTime", "0");
        // Type of the last message.
        row("type", R"({"type":"image"})", "lastType", R"("image")");
        row("type missing", "{}", "lastType", R"("text")");
        row("type empty", R"({"type":""})", "lastType", R"("text")");
        row("type null", R"({"type":null})", "lastType", R"("text")");
        // Integers leniently.
        row("is_group system", R"({"is_group":"2"})", "isGroup", "2");
        row("is_group true", R"({"is_group":true})", "isGroup", "1");
        row("unread text", R"({"unread":"3"})", "unread", "3");
        row("unread fraction", R"({"unread":2.9})", "unread", "2");
        row("unread word", R"({"unread":"many"})", "unread", "0");
        row("unread list", R"({"unread":[3]})", "unread", "0");
        row("is_at", R"({"is_at":2})", "isAt", "2");
        row("is_top text", R"({"is_top":"1"})", "isTop", "1");
        row("is_top true", R"({"is_top":true})", "isTop", "1");
        // Notifications are on unless the server says 0.
        row("is_notice missing", "{}", "isNotice", "1");
        row("is_notice null", R"({"is_notice":null})", "isNotice", "1");
        row("is_notice 0", R"({"is_notice":0})", "isNotice", "0");
        row("is_notice text 0", R"({"is_notice":"0"})", "isNotice", "0");
        row("is_notice false", R"({"is_notice":false})", "isNotice", "0");
        row("is_notice 1", R"({"is_notice":1})", "isNotice", "1");
        row("is_notice word", R"({"is_notice":"off"})", "isNotice", "1");
        row("is_notice map", R"({"is_notice":{}})", "isNotice", "1");
        row("role text", R"({"role":"1"})", "role", "1");
        row("dep_id text", R"({"dep_id":"12"})", "depId", "12");
        row("is_online", R"({"is_online":1})", "isOnline", "1");
        row("draft", R"({"draft":"half a"})", "draft", R"("half a")");
        row("draft number", R"({"draft":5})", "draft", R"("5")");
    }
    void lenientReading()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, field);
        QFETCH(QByteArray, expected);
        const QJsonObject map = parse(json);
        const Conversation c = Conversation::fromServerJson(map);
        QVERIFY2(fields(c).contains(field), qPrintable(field));
        QCOMPARE(shown(fields(c).value(field)), shown(value(expected)));
        // A "contactInfo" map is read the same way.
        QCOMPARE(Conversation::fromContactInfo(map), c);
    }

    void extraKeepsEveryOtherKey()
    {
        const Conversation c = Conversation::fromServerJson(parse(groupJson));
        // "name" was not used ("displayName" was) and still stays out.
        QCOMPARE(shown(c.extra),
                 shown(value(R"({"setting":{"nospeak":1,"invite":0},"notice":"Be kind",)"
                             R"("owner_id":9007199254740993})")));
        // Stored with the row as text and read back exactly.
        QCOMPARE(mapFromJsonText(jsonText(c.extra)), c.extra);

        // Every one of the sixteen named keys stays out, whatever its value.
        QJsonObject all;
        for (const char* key : {"id", "displayName", "name", "avatar", "lastContent",
                                "lastSendTime", "type", "is_group", "unread", "is_at", "is_top",
                                "is_notice", "role", "dep_id", "is_online", "draft"})
            all.insert(QString::fromLatin1(key), QJsonArray{1});
        QVERIFY(Conversation::fromServerJson(all).extra.isEmpty());
        all.insert("is_mute", 1);
        QCOMPARE(shown(Conversation::fromServerJson(all).extra), shown(value(R"({"is_mute":1})")));
    }

    void wholeConversation()
    {
        const Conversation c = Conversation::fromServerJson(parse(groupJson));
        QCOMPARE(shown(fields(c)),
                 shown(value(R"({"id":"group-3","displayName":"Team","avatar":"g.png",)"
                             R"("lastContent":"hi","lastSendTime":1700000000000,)"
                             R"("lastType":"image","isGroup":1,"unread":4,"isAt":1,"isTop":1,)"
                             R"("isNotice":0,"role":2,"depId":12,"isOnline":0,"draft":"",)"
                             R"("extra":{"setting":{"nospeak":1,"invite":0},)"
                             R"("notice":"Be kind","owner_id":9007199254740993}})")));
    }

    void copyWith_data()
    {
        QTest::addColumn<QByteArray>("changes");
        QTest::addColumn<QByteArray>("expected");
        // Each change as the fields it sets; the last content always changes.
        QTest::newRow("last content only")
            << QByteArray("{}") << QByteArray(R"({"lastContent":"new"})");
        QTest::newRow("time") << QByteArray(R"({"lastSendTime":1700000000999})")
                              << QByteArray(
                                     R"({"lastContent":"new","lastSendTime":1700000000999})");
        QTest::newRow("type") << QByteArray(R"({"lastType":"video"})")
                              << QByteArray(R"({"lastContent":"new","lastType":"video"})");
        QTest::newRow("unread to zero")
            << QByteArray(R"({"unread":0})") << QByteArray(R"({"lastContent":"new","unread":0})");
        QTest::newRow("mentions to zero")
            << QByteArray(R"({"isAt":0})") << QByteArray(R"({"lastContent":"new","isAt":0})");
        QTest::newRow("all") << QByteArray(
                                    R"({"lastSendTime":5,"lastType":"file","unread":9,"isAt":2})")
                             << QByteArray(R"({"lastContent":"new","lastSendTime":5,)"
                                           R"("lastType":"file","unread":9,"isAt":2})");
    }
    void copyWith()
    {
        QFETCH(QByteArray, changes);
        QFETCH(QByteArray, expected);
        Conversation original = Conversation::fromServerJson(parse(groupJson));
        original.draft = "typing";
        const QJsonObject set = parse(changes);
        Conversation::Changes c;
        if (set.contains("lastSendTime"))
            c.lastSendTime = set.value("lastSendTime").toInteger();
        if (set.contains("lastType"))
            c.lastType = set.value("lastType").toString();
        if (set.contains("unread"))
            c.unread = set.value("unread").toInteger();
        if (set.contains("isAt"))
            c.isAt = set.value("isAt").toInteger();
        const Conversation copy = original.copyWith("new", c);

        QJsonObject want = fields(original);
        const QJsonObject changed = parse(expected);
        for (auto it = changed.begin(); it != changed.end(); ++it)
            want.insert(it.key(), it.value());
        QCOMPARE(shown(fields(copy)), shown(want));
    }

    void logText()
    {
        Conversation c;
        c.id = "group-3";
        c.displayName = "Team";
        c.unread = 4;
        const QString text = c.toString();
        QVERIFY2(text.startsWith(u"Conversation(group-3"), qPrintable(text));
        QVERIFY2(text.contains(u"\"Team\""), qPrintable(text));
        QVERIFY2(text.contains(u"unread=4"), qPrintable(text));
    }

    void equality()
    {
        const Conversation a = Conversation::fromServerJson(parse(groupJson));
        QCOMPARE(a, Conversation::fromServerJson(parse(groupJson)));
        Conversation b = a;
        b.draft = "x";
        QVERIFY(a != b);
        b = a;
        b.extra.insert("notice", "changed");
        QVERIFY(a != b);
        QVERIFY(a != a.copyWith("other"));
    }
};

QTEST_GUILESS_MAIN(TestConversation)
#include "tst_conversation.moc"
