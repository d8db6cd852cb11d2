/*
 * Checks how a contact is read from loosely typed server JSON, which keys are left over for
 * `extra`, and how title, ownership, equality, hash and log text follow from the fields. Contacts
 * come from literals through `Contact::fromServerJson`; `fields` then lays every member out as
 * JSON, so that a row can name the one it checks. Comparing through `shown` covers the members
 * that equality ignores. One sample friend serves the tests of `extra` and of equality.
 */
#include "data/model/contact.h"
#include "data/model/model_json.h"
#include "json_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTest>

using namespace tessaro;
using tessaro::test::parse;
using tessaro::test::shown;
using tessaro::test::value;

namespace {

// Every field, account and extra included (equality leaves them out).
QJsonObject fields(const Contact& c)
{
    // The keys are member names and not server names, for example `isGroup` for `is_group`. The
    // field column in the reading rows has to use this spelling. A new member must be added here,
    // or the tests of defaults will not notice it.
    return QJsonObject{
        {"id", c.id},         {"displayName", c.displayName}, {"realName", c.realName},
        {"avatar", c.avatar}, {"isGroup", c.isGroup},         {"indexLetter", c.indexLetter},
        {"namePy", c.namePy}, {"account", c.account},         {"isOnline", c.isOnline},
        {"role", c.role},     {"ownerId", c.ownerId},         {"extra", c.extra},
    };
}

// Uses `user_id` and `realname`, the later choices for id and name, and adds two keys the model
// does not know, `remark` and `tags`. The equality rows overwrite keys of this map by name, so
// renaming one here would turn such a row into an added key.
const char* const friendJson =
    R"({"user_id":"u2","displayName":"Bee","realname":"Bee Li","avatar":"b.png",)"
    R"("is_group":0,"index":"B","name_py":"bee","account":"bee01","is_online":1,"role":0,)"
    R"("owner_id":"","remark":"from school","tags":["x"]})";

} // namespace

class TestContact : public QObject {
    Q_OBJECT
private slots:
    void defaults()
    {
        // Kind and online state are numbers, so the defaults are 0 and not false.
        const QByteArray expected = shown(
            value(R"({"id":"","displayName":"","realName":"","avatar":"","isGroup":0,)"
                  R"("indexLetter":"","namePy":"","account":"","isOnline":0,"role":0,"ownerId":"",)"
                  R"("extra":{}})"));
        QCOMPARE(shown(fields(Contact())), expected);
        // An object without keys must give the same contact as the default constructor.
        QCOMPARE(shown(fields(Contact::fromServerJson({}))), expected);
    }

    void lenientReading_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QByteArray>("expected");
        // Keeps the rows short and turns the literals into the exact column types; a mismatch in
        // type would stop the test when the row is added.
        auto row = [](const char* name, const char* json, const char* field, const char* expected) {
            QTest::newRow(name) << QByteArray(json) << QString::fromLatin1(field)
                                << QByteArray(expected);
        };
        // Id: "id", else "user_id", else "group_id".
        row("id first", R"({"id":"a","user_id":"b","group_id":"c"})", "id", R"("a")");
        row("user_id without id", R"({"user_id":"b","group_id":"c"})", "id", R"("b")");
        row("id null, group_id", R"({"id":null,"group_id":"group-4"})", "id", R"("group-4")");
        row("id and user_id null", R"({"id":null,"user_id":null,"group_id":"c"})", "id", R"("c")");
        // Null lets the search go on, but an empty string is a value and ends it, so the id stays
        // empty although `user_id` holds one.
        row("id empty stops the search", R"({"id":"","user_id":"b"})", "id", R"("")");
        row("id number", R"({"id":12})", "id", R"("12")");
        // This is 2^53 + 1, which a double cannot hold: read that way, the id would end in 992.
        // The number has to be read as an integer before it becomes text.
        row("user_id beyond double precision", R"({"user_id":9007199254740993})", "id",
            R"("9007199254740993")");
        // The upper end of a signed 64-bit integer, 2^63 - 1, must also come through digit for
        // digit.
        row("id largest integer", R"({"id":9223372036854775807})", "id",
            R"("9223372036854775807")");
        row("no id", R"({"displayName":"x"})", "id", R"("")");
        // Name: "displayName", else "realname", else "name".
        row("displayName first", R"({"displayName":"A","realname":"B","name":"C"})", "displayName",
            R"("A")");
        // `realname` does two jobs: it fills the real name and, without `displayName`, the display
        // name as well. `name` serves only the display name.
        row("only realname is the display name", R"({"realname":"B"})", "displayName", R"("B")");
        row("only realname is the real name", R"({"realname":"B"})", "realName", R"("B")");
        row("name", R"({"name":"C"})", "displayName", R"("C")");
        row("displayName null", R"({"displayName":null,"realname":"B"})", "displayName", R"("B")");
        row("realname null", R"({"realname":null,"name":"C"})", "displayName", R"("C")");
        row("name is never the real name", R"({"name":"C"})", "realName", R"("")");
        row("avatar", R"({"avatar":"a.png"})", "avatar", R"("a.png")");
        // Kind and other numbers leniently.
        row("is_group text", R"({"is_group":"1"})", "isGroup", "1");
        // The value is kept as a number and not reduced to yes or no, so 2 stays distinct from 1.
        row("is_group system", R"({"is_group":2})", "isGroup", "2");
        row("is_group true", R"({"is_group":true})", "isGroup", "1");
        // Text that is no number gives 0, the same as a missing key.
        row("is_group word", R"({"is_group":"group"})", "isGroup", "0");
        row("is_online text", R"({"is_online":"1"})", "isOnline", "1");
        row("is_online null", R"({"is_online":null})", "isOnline", "0");
        row("role text", R"({"role":"2"})", "role", "2");
        // Only whole numbers are accepted as text: 2.5 becomes 0 and is not cut down to 2.
        row("role fraction text", R"({"role":"2.5"})", "role", "0");
        // Texts.
        row("index", R"({"index":"Z"})", "indexLetter", R"("Z")");
        row("index hash", "{\"index\":\"#\"}", "indexLetter", "\"#\"");
        row("name_py", R"({"name_py":"zhangsan"})", "namePy", R"("zhangsan")");
        // Needs more than 32 bits, since 13800000000 is above 4294967295, and must appear as plain
        // digits without an exponent.
        row("account number", R"({"account":13800000000})", "account", R"("13800000000")");
        row("owner_id number", R"({"owner_id":9007199254740993})", "ownerId",
            R"("9007199254740993")");
    }
    void lenientReading()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, field);
        QFETCH(QByteArray, expected);
        const Contact c = Contact::fromServerJson(parse(json));
        // `value()` on an unknown key gives an undefined value, so a misspelled field name is
        // caught here, with the name in the message.
        QVERIFY2(fields(c).contains(field), qPrintable(field));
        QCOMPARE(shown(fields(c).value(field)), shown(value(expected)));
    }

    void extraKeepsEveryOtherKey()
    {
        const Contact c = Contact::fromServerJson(parse(friendJson));
        QCOMPARE(shown(c.extra), shown(value(R"({"remark":"from school","tags":["x"]})")));
        // The leftover keys must survive being written as text and read back, nested list
        // included.
        QCOMPARE(mapFromJsonText(jsonText(c.extra)), c.extra);

        // Gives each key the model knows an object as its value, a type that fits none of the
        // fields. `extra` must still be empty, so known keys are removed by name, whatever they
        // hold and even when another key won the search.
        QJsonObject all;
        for (const char* key :
             {"id", "user_id", "group_id", "displayName", "realname", "name", "avatar", "is_group",
              "index", "name_py", "account", "is_online", "role", "owner_id"})
            all.insert(QString::fromLatin1(key), QJsonObject{{"x", 1}});
        QVERIFY(Contact::fromServerJson(all).extra.isEmpty());
        // A key outside that list is the only one to end up in `extra`.
        all.insert("group_user_count", 9);
        QCOMPARE(shown(Contact::fromServerJson(all).extra),
                 shown(value(R"({"group_user_count":9})")));
    }

    void title_data()
    {
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("realName");
        QTest::addColumn<QString>("expected");
        QTest::newRow("display name") << "Bee"
                                      << "Bee Li"
                                      << "Bee";
        QTest::newRow("real name") << ""
                                   << "Bee Li"
                                   << "Bee Li";
        QTest::newRow("id") << ""
                            << ""
                            << "u2";
        // The choice tests for an empty string without trimming, so a single blank is shown in
        // place of the real name.
        QTest::newRow("blanks are not empty") << " "
                                              << "Bee Li"
                                              << " ";
    }
    void title()
    {
        QFETCH(QString, displayName);
        QFETCH(QString, realName);
        QFETCH(QString, expected);
        Contact c;
        // The id is the last resort when both names are empty, so the title is not empty as long
        // as the id is set.
        c.id = "u2";
        c.displayName = displayName;
        c.realName = realName;
        QCOMPARE(c.title(), expected);
    }

    void isOwner_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("userId");
        QTest::addColumn<bool>("expected");
        QTest::newRow("owner") << QByteArray(R"({"owner_id":"u1"})") << "u1" << true;
        QTest::newRow("other user") << QByteArray(R"({"owner_id":"u1"})") << "u2" << false;
        // The number is turned into text without loss, so it matches the user id given as a
        // string.
        QTest::newRow("numeric owner")
            << QByteArray(R"({"owner_id":9007199254740993})") << "9007199254740993" << true;
        // Two empty strings are equal, yet nobody owns a group without an owner. A bare comparison
        // of the two would return true here.
        QTest::newRow("no owner, no user") << QByteArray("{}") << "" << false;
        QTest::newRow("empty owner, no user") << QByteArray(R"({"owner_id":""})") << "" << false;
    }
    void isOwner()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, userId);
        QFETCH(bool, expected);
        QCOMPARE(Contact::fromServerJson(parse(json)).isOwner(userId), expected);
    }

    // Each row changes one key of the friend's map.
    void equality_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("changed");
        QTest::addColumn<bool>("equal");
        // The first three rows change only the account or `extra`, which equality leaves out; the
        // others each touch a field that it covers.
        QTest::newRow("account") << "account" << QJsonValue("other") << true;
        QTest::newRow("extra key") << "remark" << QJsonValue("other") << true;
        // Not present in the sample, so this row adds a key, while `remark` above replaces one.
        QTest::newRow("new extra key") << "level" << QJsonValue(3) << true;
        QTest::newRow("id") << "user_id" << QJsonValue("u3") << false;
        QTest::newRow("display name") << "displayName" << QJsonValue("Bea") << false;
        QTest::newRow("real name") << "realname" << QJsonValue("Bea Li") << false;
        QTest::newRow("avatar") << "avatar" << QJsonValue("c.png") << false;
        QTest::newRow("kind") << "is_group" << QJsonValue(2) << false;
        QTest::newRow("index letter") << "index" << QJsonValue("C") << false;
        QTest::newRow("pinyin") << "name_py" << QJsonValue("bea") << false;
        QTest::newRow("online") << "is_online" << QJsonValue(0) << false;
        QTest::newRow("role") << "role" << QJsonValue(1) << false;
        QTest::newRow("owner") << "owner_id" << QJsonValue("u9") << false;
    }
    void equality()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, changed);
        QFETCH(bool, equal);
        QJsonObject map = parse(friendJson);
        const Contact a = Contact::fromServerJson(map);
        // `a` was built from the unchanged map, so the two contacts differ by this one key.
        // Inserting under an existing key replaces its value.
        map.insert(key, changed);
        const Contact b = Contact::fromServerJson(map);
        QCOMPARE(a == b, equal);
        QCOMPARE(a != b, !equal);
        // A set drops a duplicate only when hash and equality agree, so equal contacts leave one
        // element and different ones two.
        QCOMPARE(QSet<Contact>({a, b}).size(), equal ? 1 : 2);
        if (equal) {
            // Equal contacts must have equal hashes, so the hash may not take in account or
            // `extra`. It is checked with a seed as well, because QSet hashes with one.
            QCOMPARE(qHash(a), qHash(b));
            QCOMPARE(qHash(a, 7), qHash(b, 7));
        }
    }

    void logText()
    {
        const Contact c = Contact::fromServerJson(parse(R"({"id":"group-4","name":"Team",)"
                                                        R"("is_group":1})"));
        // Only the start and two fragments are checked, so other parts of the text may change. The
        // name must be in quotes and the id must come first.
        const QString text = c.toString();
        QVERIFY2(text.startsWith(u"Contact(group-4"), qPrintable(text));
        QVERIFY2(text.contains(u"\"Team\""), qPrintable(text));
        QVERIFY2(text.contains(u"isGroup=1"), qPrintable(text));
    }
};

QTEST_GUILESS_MAIN(TestContact)
#include "tst_contact.moc"
