/*
 * Checks how UserInfo is read from server JSON, which name it shows, what counts as equal and how
 * it is stored again. The data-driven tests feed small JSON texts through parse and
 * UserInfo::fromJson, then compare one entry of the map that fields() builds. Storing is checked
 * in two cases: a user read from a server map gives that map back, and a user filled in by hand is
 * written under the server's keys. Both forms must read back to the same fields.
 */
#include "core/model/user_info.h"
#include "json_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTest>

using namespace tessaro;
using tessaro::test::parse;

namespace {

// Every named field, whatever the raw map holds (equality looks at three only).
QVariantMap fields(const UserInfo& u)
{
    // The map's keys are the member names, not the JSON keys, and the tests look fields up by
    // them. A field left out here would go unchecked in each test that compares whole maps, so a
    // new member needs an entry.
    return QVariantMap{
        {"id", u.id},
        {"account", u.account},
        {"displayName", u.displayName},
        {"realName", u.realName},
        {"avatar", u.avatar},
        {"mobile", u.mobile},
        {"email", u.email},
        {"sex", u.sex},
        {"motto", u.motto},
        {"role", u.role},
        {"isAuth", u.isAuth},
        {"namePy", u.namePy},
        {"qrUrl", u.qrUrl},
    };
}

// Sets just the three texts that name() chooses from; id and the raw map stay empty, so the result
// cannot come from JSON.
UserInfo named(const QString& displayName, const QString& realName, const QString& account)
{
    UserInfo u;
    u.displayName = displayName;
    u.realName = realName;
    u.account = account;
    return u;
}

} // namespace

class TestUserInfo : public QObject {
    Q_OBJECT
private slots:
    void defaults()
    {
        // An empty object must read exactly like a default-constructed user: empty texts and zero
        // integers, with no field left unset.
        const UserInfo u;
        const QVariantMap expected{
            {"id", QString()},       {"account", QString()}, {"displayName", QString()},
            {"realName", QString()}, {"avatar", QString()},  {"mobile", QString()},
            {"email", QString()},    {"sex", qint64(0)},     {"motto", QString()},
            {"role", qint64(0)},     {"isAuth", qint64(0)},  {"namePy", QString()},
            {"qrUrl", QString()},
        };
        QCOMPARE(fields(u), expected);
        QCOMPARE(fields(UserInfo::fromJson({})), expected);
        QVERIFY(u.raw.isEmpty());
        // With no usable name at all, name() gives a fixed placeholder, so a caller never has to
        // show an empty text.
        QCOMPARE(u.name(), QStringLiteral("未命名"));
    }

    void lenientReading_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("expected");
        // The third argument is a key of fields(), which can differ from the key in the JSON:
        // "realname" is read into "realName", and "is_auth" into "isAuth".
        auto row = [](const char* name, const char* json, const char* field,
                      const QVariant& expected) {
            QTest::newRow(name) << QByteArray(json) << QString::fromLatin1(field) << expected;
        };
        // Which key gives the id.
        row("user_id over id", R"({"user_id":"u1","id":"u2"})", "id", QStringLiteral("u1"));
        row("only id", R"({"id":"u2"})", "id", QStringLiteral("u2"));
        row("null user_id counts as absent", R"({"user_id":null,"id":"u2"})", "id",
            QStringLiteral("u2"));
        // Presence decides, not content: a null user_id lets id take over, but an empty text is a
        // value and hides "u2".
        row("empty user_id is present", R"({"user_id":"","id":"u2"})", "id", QString());
        row("numeric user_id", R"({"user_id":12})", "id", QStringLiteral("12"));
        row("numeric id", R"({"id":7})", "id", QStringLiteral("7"));
        // This is 2^53 + 1, which a double cannot hold; going through one would give a text ending
        // in 992. The id must stay an integer from the parser to its text.
        row("id beyond double precision", R"({"user_id":9007199254740993})", "id",
            QStringLiteral("9007199254740993"));
        row("no id", R"({"account":"a"})", "id", QString());
        // Texts under their server keys, numbers as their text.
        row("account", R"({"account":"alice"})", "account", QStringLiteral("alice"));
        row("displayName", R"({"displayName":"Alice"})", "displayName", QStringLiteral("Alice"));
        row("realname", R"({"realname":"Alice Li"})", "realName", QStringLiteral("Alice Li"));
        row("avatar null", R"({"avatar":null})", "avatar", QString());
        // The number is too large for 32 bits and must come out as plain digits, without an
        // exponent.
        row("mobile as number", R"({"mobile":13800000000})", "mobile",
            QStringLiteral("13800000000"));
        row("email", R"({"email":"a@b.test"})", "email", QStringLiteral("a@b.test"));
        row("motto blanks kept", R"({"motto":"  "})", "motto", QStringLiteral("  "));
        row("name_py", R"({"name_py":"alice"})", "namePy", QStringLiteral("alice"));
        row("qrUrl", R"({"qrUrl":"https:\/\/q.test\/u1"})", "qrUrl",
            QStringLiteral("https://q.test/u1"));
        row("displayName flag", R"({"displayName":false})", "displayName", QStringLiteral("false"));
        // Integers: text, double, flag; anything unusable gives 0.
        row("sex text", R"({"sex":"1"})", "sex", qint64(1));
        row("sex true", R"({"sex":true})", "sex", qint64(1));
        row("sex word", R"({"sex":"male"})", "sex", qint64(0));
        row("sex list", R"({"sex":[1]})", "sex", qint64(0));
        row("sex map", R"({"sex":{"v":1}})", "sex", qint64(0));
        // A JSON double is cut to its whole part, 2.7 to 2, while the text "2.7" is not an integer
        // text and gives 0.
        row("role double", R"({"role":2.7})", "role", qint64(2));
        row("role text fraction", R"({"role":"2.7"})", "role", qint64(0));
        row("is_auth text", R"({"is_auth":"1"})", "isAuth", qint64(1));
        row("is_auth missing", R"({"account":"a"})", "isAuth", qint64(0));
        row("is_auth null", R"({"is_auth":null})", "isAuth", qint64(0));
    }
    void lenientReading()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, field);
        QFETCH(QVariant, expected);
        // One field is compared per row, so a row's JSON may leave the others out. The raw map
        // must equal the input as parsed, whatever the reading made of the values.
        const QJsonObject server = parse(json);
        const UserInfo u = UserInfo::fromJson(server);
        QCOMPARE(fields(u).value(field), expected);
        QCOMPARE(u.raw, server);
        // Stored and read back, the field is the same.
        QCOMPARE(fields(UserInfo::fromJson(u.toJson())).value(field), expected);
    }

    void name_data()
    {
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("realName");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("expected");
        QTest::newRow("display name first") << "Ann"
                                            << "Ann Li"
                                            << "ann"
                                            << "Ann";
        QTest::newRow("display name trimmed") << " A B "
                                              << ""
                                              << ""
                                              << "A B";
        // Blank means empty after trimming. Three spaces are skipped, then " Bob Li " is trimmed
        // to "Bob Li", and the account is not reached.
        QTest::newRow("blank display name, full name trimmed") << "   "
                                                               << " Bob Li "
                                                               << "bob"
                                                               << "Bob Li";
        QTest::newRow("account last") << ""
                                      << "\t\n"
                                      << " acc "
                                      << "acc";
        // U+3000 is whitespace to Qt's trimming, so a display name made of it alone is passed over
        // like one of plain spaces.
        QTest::newRow("ideographic space is blank") << QString(QChar(0x3000)) << ""
                                                    << "acc"
                                                    << "acc";
        QTest::newRow("all blank") << " "
                                   << "  "
                                   << "\t"
                                   << "未命名";
        QTest::newRow("all empty") << ""
                                   << ""
                                   << ""
                                   << "未命名";
    }
    void name()
    {
        QFETCH(QString, displayName);
        QFETCH(QString, realName);
        QFETCH(QString, account);
        QFETCH(QString, expected);
        // The first check sets the members directly and the second goes through fromJson, so a
        // wrong key for one of the three names would show only in the second.
        QCOMPARE(named(displayName, realName, account).name(), expected);
        // The same from the server's keys.
        const UserInfo read = UserInfo::fromJson(QJsonObject{{"user_id", "u1"},
                                                             {"displayName", displayName},
                                                             {"realname", realName},
                                                             {"account", account}});
        QCOMPARE(read.name(), expected);
    }

    // Two users are equal when id, shown name and avatar agree. The rows change one thing at a
    // time, and the true rows differ in fields that must not count.
    void equality_data()
    {
        QTest::addColumn<QByteArray>("a");
        QTest::addColumn<QByteArray>("b");
        QTest::addColumn<bool>("equal");
        QTest::newRow("mobile differs")
            << QByteArray(R"({"user_id":"1","displayName":"A","avatar":"x","mobile":"1"})")
            << QByteArray(R"({"user_id":"1","displayName":"A","avatar":"x","mobile":"2"})") << true;
        // The id comes from user_id on one side and from id on the other; both give "1", so the
        // source key plays no part in equality.
        QTest::newRow("other fields and unknown keys differ")
            << QByteArray(R"({"user_id":"1","displayName":"A","motto":"m","sex":1,"k":1})")
            << QByteArray(R"({"id":"1","displayName":"A","role":3,"is_auth":1})") << true;
        // The first name is blank, so "Bob" is taken from realname; the second trims " Bob " to
        // "Bob". Equality therefore works on the result of name(), not on the stored texts.
        QTest::newRow("same shown name from different fields")
            << QByteArray(R"({"user_id":"1","displayName":"  ","realname":"Bob"})")
            << QByteArray(R"({"user_id":"1","realname":" Bob ","account":"bob"})") << true;
        QTest::newRow("id differs") << QByteArray(R"({"user_id":"1","displayName":"A"})")
                                    << QByteArray(R"({"user_id":"2","displayName":"A"})") << false;
        QTest::newRow("name differs")
            << QByteArray(R"({"user_id":"1","displayName":"A"})")
            << QByteArray(R"({"user_id":"1","displayName":"B"})") << false;
        QTest::newRow("avatar differs")
            << QByteArray(R"({"user_id":"1","displayName":"A","avatar":"x"})")
            << QByteArray(R"({"user_id":"1","displayName":"A","avatar":"y"})") << false;
    }
    void equality()
    {
        QFETCH(QByteArray, a);
        QFETCH(QByteArray, b);
        QFETCH(bool, equal);
        const UserInfo ua = UserInfo::fromJson(parse(a));
        const UserInfo ub = UserInfo::fromJson(parse(b));
        QCOMPARE(ua == ub, equal);
        QCOMPARE(ua != ub, !equal);
        // Equal users must hash alike, with a seed too, or a QSet would keep both. The set's size
        // shows hash and equality working together: 1 for an equal pair, 2 otherwise.
        if (equal) {
            QCOMPARE(qHash(ua), qHash(ub));
            QCOMPARE(qHash(ua, 42), qHash(ub, 42));
            QCOMPARE(QSet<UserInfo>({ua, ub}).size(), 1);
        } else {
            QCOMPARE(QSet<UserInfo>({ua, ub}).size(), 2);
        }
    }

    void storedFormKeepsUnknownKeys()
    {
        // The map mixes a numeric id, known keys, unknown keys, nested values and an explicit
        // null, since each could be lost or changed if the stored form were rebuilt from the named
        // fields.
        const QJsonObject server{
            {"id", 42},
            {"account", "alice"},
            {"displayName", "Alice"},
            {"avatar", "https://cdn.test/a.png"},
            {"level", 7},
            {"tags", QJsonArray{"a", "b"}},
            {"settings", QJsonObject{{"dark", true}}},
            {"nothing", QJsonValue()},
        };
        const UserInfo read = UserInfo::fromJson(server);
        // Every key the server sent is stored back as sent.
        QCOMPARE(read.toJson(), server);
        const UserInfo restored = UserInfo::fromJson(read.toJson());
        QCOMPARE(fields(restored), fields(read));
        // The id reads as the text "42" although the stored map still holds the number 42; the
        // conversion happens on each reading and is not written back.
        QCOMPARE(restored.id, QStringLiteral("42"));
        QCOMPARE(restored.raw.value("settings").toObject().value("dark"), QJsonValue(true));
    }

    void userWithoutRawMapStoresTheNamedKeys()
    {
        // No raw map is set, so toJson has to build the object from the members.
        UserInfo u;
        u.id = "u9";
        u.account = "acc";
        u.displayName = "Dee";
        u.realName = "Dee Lee";
        u.avatar = "https://cdn.test/d.png";
        u.mobile = "139";
        u.email = "d@e.test";
        u.sex = 1;
        u.motto = "hi";
        u.role = 2;
        u.isAuth = 1;
        u.namePy = "dee";
        u.qrUrl = "https://q.test/u9";
        const QJsonObject stored = u.toJson();
        // The keys are the server's own, such as user_id, realname, is_auth and name_py, because
        // fromJson looks for those. The extra parentheses keep the commas of the initialiser from
        // splitting the macro's arguments.
        QCOMPARE(stored, (QJsonObject{{"user_id", "u9"},
                                      {"account", "acc"},
                                      {"displayName", "Dee"},
                                      {"realname", "Dee Lee"},
                                      {"avatar", "https://cdn.test/d.png"},
                                      {"mobile", "139"},
                                      {"email", "d@e.test"},
                                      {"sex", 1},
                                      {"motto", "hi"},
                                      {"role", 2},
                                      {"is_auth", 1},
                                      {"name_py", "dee"},
                                      {"qrUrl", "https://q.test/u9"}}));
        QCOMPARE(fields(UserInfo::fromJson(stored)), fields(u));
    }
};

QTEST_GUILESS_MAIN(TestUserInfo)
#include "tst_user_info.moc"
