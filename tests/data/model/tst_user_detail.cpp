/*
 * Checks how UserDetail reads a server map and what it derives for the user's page, the contact
 * and the log line. Rows hold JSON text, which is parsed and passed to
 * UserDetail::fromServerJson(); fields() then flattens the result into a JSON object, so that one
 * comparison covers types as well as values. The _data slots feed the slot of the same name, once
 * per row. Expected values go through the same shown() call as the actual ones, so both sides are
 * compared in the same form.
 */
#include "data/model/user_detail.h"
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

// Puts stored members and the results of the derived methods side by side under one key each. The
// tests look values up by these keys, so renaming one means changing the rows that name it too.
QJsonObject fields(const UserDetail& d)
{
    return QJsonObject{
        {"id", d.id},
        {"name", d.name},
        {"account", d.account},
        {"avatar", d.avatar},
        {"motto", d.motto},
        {"sex", d.sex},
        {"location", d.location},
        {"friend", d.friendInfo},
        {"contactInfo", d.contactInfo},
        {"groupInfo", d.groupInfo},
        // What the page shows.
        {"isFriend", d.isFriend()},
        {"nickname", d.nickname()},
        {"friendId", d.friendId()},
        {"title", d.title()},
        {"displayName", d.displayName()},
    };
}

// Lists the contact's members one by one, because toContact() compares the whole object: a value
// that lands in the wrong member makes the row fail.
QJsonObject fields(const Contact& c)
{
    return QJsonObject{
        {"id", c.id},         {"displayName", c.displayName}, {"realName", c.realName},
        {"avatar", c.avatar}, {"isGroup", c.isGroup},         {"indexLetter", c.indexLetter},
        {"namePy", c.namePy}, {"account", c.account},         {"isOnline", c.isOnline},
        {"role", c.role},     {"ownerId", c.ownerId},         {"extra", c.extra},
    };
}

} // namespace

class TestUserDetail : public QObject {
    Q_OBJECT
private slots:
    // A default-built object and one read from an empty map must agree in every key, so a caller
    // need not tell a user without data from one never read. Sex is -1 here since 0 is a value the
    // server can send.
    void defaults()
    {
        const QByteArray expected = shown(value(
            R"({"id":"","name":"","account":"","avatar":"","motto":"","sex":-1,"location":"",)"
            R"("friend":{},"contactInfo":{},"groupInfo":{},"isFriend":false,"nickname":"",)"
            R"("friendId":"","title":"","displayName":""})"));
        QCOMPARE(shown(fields(UserDetail())), expected);
        QCOMPARE(shown(fields(UserDetail::fromServerJson({}))), expected);
    }

    void lenientReading_data()
    {
        // The columns are the server's map, the key in fields() to look at, and that key's
        // expected value written as JSON, so a text needs its own quotes inside the raw string.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QByteArray>("expected");
        auto row = [](const char* name, const char* json, const char* field, const char* expected) {
            QTest::newRow(name) << QByteArray(json) << QString::fromLatin1(field)
                                << QByteArray(expected);
        };
        // Id: "user_id", else "id".
        row("user_id first", R"({"user_id":"u1","id":"x"})", "id", R"("u1")");
        row("id", R"({"id":"u1"})", "id", R"("u1")");
        row("user_id null", R"({"user_id":null,"id":"u1"})", "id", R"("u1")");
        // 9007199254740993 is 2^53 + 1, which a double cannot hold and would round to
        // 9007199254740992. The last digit survives only if the id is taken as an integer and
        // turned into text without passing through a double.
        row("user_id beyond double precision", R"({"user_id":9007199254740993})", "id",
            R"("9007199254740993")");
        // Name: "realname", else "displayName".
        row("realname first", R"({"realname":"Ann Li","displayName":"Ann"})", "name",
            R"("Ann Li")");
        row("displayName", R"({"displayName":"Ann"})", "name", R"("Ann")");
        // Null counts as missing and lets the second key be tried, unlike the empty text in the
        // next row.
        row("realname null", R"({"realname":null,"displayName":"Ann"})", "name", R"("Ann")");
        // An empty text is a value the server did send, so it is kept and "displayName" is not
        // consulted.
        row("realname empty stops the search", R"({"realname":"","displayName":"Ann"})", "name",
            R"("")");
        // The account arrives here as a number but is kept as text, so the digits must come out
        // plain, without an exponent.
        row("account number", R"({"account":13800000000})", "account", R"("13800000000")");
        row("avatar", R"({"avatar":"a.png"})", "avatar", R"("a.png")");
        row("motto", R"({"motto":"carpe diem"})", "motto", R"("carpe diem")");
        row("location", R"({"location":"杭州"})", "location", R"("杭州")");
        // Sex: -1 unless a number.
        row("sex missing", "{}", "sex", "-1");
        row("sex null", R"({"sex":null})", "sex", "-1");
        row("sex 0", R"({"sex":0})", "sex", "0");
        row("sex 1", R"({"sex":1})", "sex", "1");
        // A number written as text is accepted, so "1" gives 1, while a word, an empty text or a
        // list leaves -1.
        row("sex text", R"({"sex":"1"})", "sex", "1");
        row("sex word", R"({"sex":"male"})", "sex", "-1");
        row("sex empty text", R"({"sex":""})", "sex", "-1");
        row("sex list", R"({"sex":[1]})", "sex", "-1");
        // Maps, and what is not a map.
        row("friend", R"({"friend":{"nickname":"Annie","friend_id":55}})", "friend",
            R"({"nickname":"Annie","friend_id":55})");
        row("friend text", R"({"friend":"yes"})", "friend", "{}");
        row("friend list", R"({"friend":[{"nickname":"Annie"}]})", "friend", "{}");
        // This row looks at the derived isFriend instead of the map: a bare true is not a map, so
        // it leaves the friend map empty and makes no friendship.
        row("friend true", R"({"friend":true})", "isFriend", "false");
        row("contactInfo first", R"({"contactInfo":{"id":"u1"},"contact_info":{"id":"x"}})",
            "contactInfo", R"({"id":"u1"})");
        row("contact_info", R"({"contact_info":{"id":"u1"}})", "contactInfo", R"({"id":"u1"})");
        // As with the names, null passes the search on to the second spelling of the key.
        row("contactInfo null", R"({"contactInfo":null,"contact_info":{"id":"u1"}})", "contactInfo",
            R"({"id":"u1"})");
        // The first key that is present and not null decides, even with the wrong type: "x" is
        // chosen, is no map, and so gives {} although "contact_info" holds a usable one.
        row("contactInfo not a map stops the search",
            R"({"contactInfo":"x","contact_info":{"id":"u1"}})", "contactInfo", "{}");
        row("groupInfo first", R"({"groupInfo":{"owner_id":"u1"},"group_info":{"x":1}})",
            "groupInfo", R"({"owner_id":"u1"})");
        row("group_info", R"({"group_info":{"manageRole":2}})", "groupInfo", R"({"manageRole":2})");
        row("groupInfo list", R"({"groupInfo":[{"x":1}]})", "groupInfo", "{}");
    }
    void lenientReading()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, field);
        QFETCH(QByteArray, expected);
        const UserDetail d = UserDetail::fromServerJson(parse(json));
        // A key misspelt in a row would otherwise read as an undefined value, and the failure
        // would seem to come from the reading code.
        QVERIFY2(fields(d).contains(field), qPrintable(field));
        QCOMPARE(shown(fields(d).value(field)), shown(value(expected)));
    }

    // What the user's page shows, from the id, the name and the friendship.
    void shownNames_data()
    {
        // The expected column is a map of derived values only. Title and displayName are listed in
        // each row because they differ once a nickname exists.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("not a friend")
            << QByteArray(R"({"user_id":"u1","realname":"Ann"})")
            << QByteArray(R"({"isFriend":false,"nickname":"","friendId":"u1","title":"Ann",)"
                          R"("displayName":"Ann"})");
        // With no name, both title and displayName fall back to the id, so the page still has
        // something to show.
        QTest::newRow("not a friend, no name")
            << QByteArray(R"({"user_id":"u1"})")
            << QByteArray(R"({"isFriend":false,"nickname":"","friendId":"u1","title":"u1",)"
                          R"("displayName":"u1"})");
        // The nickname replaces the name in displayName but not in title, which stays "Ann". The
        // friend id comes from the friend map, and the number 55 becomes the text "55".
        QTest::newRow("friend with a nickname")
            << QByteArray(
                   R"({"user_id":"u1","realname":"Ann","friend":{"nickname":"Annie","friend_id":55}})")
            << QByteArray(R"({"isFriend":true,"nickname":"Annie","friendId":"55","title":"Ann",)"
                          R"("displayName":"Annie"})");
        // Friendship depends on the map having entries, not on the nickname: an empty nickname
        // still gives isFriend true, and displayName falls back to the name.
        QTest::newRow("friend without a nickname")
            << QByteArray(R"({"user_id":"u1","realname":"Ann","friend":{"nickname":""}})")
            << QByteArray(R"({"isFriend":true,"nickname":"","friendId":"u1","title":"Ann",)"
                          R"("displayName":"Ann"})");
        // An empty friend_id is treated like a missing one, so friendId() gives the user's own id.
        QTest::newRow("friend id empty")
            << QByteArray(R"({"user_id":"u1","friend":{"friend_id":""}})")
            << QByteArray(R"({"isFriend":true,"nickname":"","friendId":"u1","title":"u1",)"
                          R"("displayName":"u1"})");
        // The friend id must keep its last digit just as the user id does, although it is read
        // later from the stored map.
        QTest::newRow("friend id beyond double precision")
            << QByteArray(R"({"user_id":"u1","friend":{"friend_id":9007199254740993}})")
            << QByteArray(R"({"isFriend":true,"nickname":"","friendId":"9007199254740993",)"
                          R"("title":"u1","displayName":"u1"})");
        // An empty map is the same as no friend entry, so isFriend is false here while a map with
        // one empty value makes it true.
        QTest::newRow("empty friend map")
            << QByteArray(R"({"user_id":"u1","friend":{}})")
            << QByteArray(R"({"isFriend":false,"nickname":"","friendId":"u1","title":"u1",)"
                          R"("displayName":"u1"})");
        QTest::newRow("nickname number")
            << QByteArray(R"({"user_id":"u1","friend":{"nickname":7}})")
            << QByteArray(R"({"isFriend":true,"nickname":"7","friendId":"u1","title":"u1",)"
                          R"("displayName":"7"})");
    }
    void shownNames()
    {
        QFETCH(QByteArray, json);
        QFETCH(QByteArray, expected);
        const QJsonObject all = fields(UserDetail::fromServerJson(parse(json)));
        const QJsonObject want = parse(expected);
        // Only the keys named in the row are compared, so the stored members can be left out of
        // the expected text.
        for (auto it = want.begin(); it != want.end(); ++it)
            QCOMPARE(shown(all.value(it.key())), shown(it.value()));
    }

    void toContact_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QByteArray>("expected");
        // The conversation map wins for the name and the avatar, so "c.png" beats "a.png", while
        // the account comes from the user. The text "0" is read as kind 0. Extra keeps the map as
        // it was received, with is_group still a text, and realName stays empty even though the
        // user has a name.
        QTest::newRow("from the conversation map")
            << QByteArray(R"({"user_id":"u1","realname":"Ann","avatar":"a.png","account":"ann",)"
                          R"("sex":1,"contactInfo":{"displayName":"Annie","avatar":"c.png",)"
                          R"("is_group":"0","is_top":1}})")
            << QByteArray(R"({"id":"u1","displayName":"Annie","realName":"","avatar":"c.png",)"
                          R"("isGroup":0,"indexLetter":"","namePy":"","account":"ann",)"
                          R"("isOnline":0,"role":0,"ownerId":"","extra":{"displayName":"Annie",)"
                          R"("avatar":"c.png","is_group":"0","is_top":1}})");
        // With no conversation map, the nickname serves as displayName, the user's own avatar is
        // used and extra is empty.
        QTest::newRow("without a conversation map")
            << QByteArray(R"({"user_id":"u1","realname":"Ann","avatar":"a.png",)"
                          R"("friend":{"nickname":"Annie"}})")
            << QByteArray(R"({"id":"u1","displayName":"Annie","realName":"","avatar":"a.png",)"
                          R"("isGroup":0,"indexLetter":"","namePy":"","account":"","isOnline":0,)"
                          R"("role":0,"ownerId":"","extra":{}})");
        // Here an empty displayName and a null avatar both count as absent, unlike the empty
        // realname in lenientReading. The name falls through to the id "u1", since there is no
        // nickname or name either, and extra still holds the unusable values.
        QTest::newRow("empty values fall back")
            << QByteArray(R"({"user_id":"u1","avatar":"a.png",)"
                          R"("contact_info":{"displayName":"","avatar":null,"is_group":2}})")
            << QByteArray(R"({"id":"u1","displayName":"u1","realName":"","avatar":"a.png",)"
                          R"("isGroup":2,"indexLetter":"","namePy":"","account":"","isOnline":0,)"
                          R"("role":0,"ownerId":"","extra":{"displayName":"","avatar":null,)"
                          R"("is_group":2}})");
        // A word cannot be read as a kind, so isGroup stays 0, yet extra passes the word on
        // unchanged.
        QTest::newRow("kind of the wrong type")
            << QByteArray(R"({"user_id":"u1","contactInfo":{"is_group":"group"}})")
            << QByteArray(R"({"id":"u1","displayName":"u1","realName":"","avatar":"",)"
                          R"("isGroup":0,"indexLetter":"","namePy":"","account":"","isOnline":0,)"
                          R"("role":0,"ownerId":"","extra":{"is_group":"group"}})");
    }
    void toContact()
    {
        QFETCH(QByteArray, json);
        QFETCH(QByteArray, expected);
        const Contact c = UserDetail::fromServerJson(parse(json)).toContact();
        QCOMPARE(shown(fields(c)), shown(value(expected)));
    }

    void logText()
    {
        // Only the start and some contained words are fixed, so the rest of the log line's layout
        // can change without touching this test.
        const UserDetail d = UserDetail::fromServerJson(
            parse(R"({"user_id":"u1","realname":"Ann","friend":{"nickname":"Annie"}})"));
        const QString text = d.toString();
        QVERIFY2(text.startsWith(u"UserDetail(u1"), qPrintable(text));
        QVERIFY2(text.contains(u"Ann"), qPrintable(text));
        QVERIFY2(text.contains(u"true"), qPrintable(text));
        QVERIFY2(text.contains(u"Annie"), qPrintable(text));
    }
};

QTEST_GUILESS_MAIN(TestUserDetail)
#include "tst_user_detail.moc"
