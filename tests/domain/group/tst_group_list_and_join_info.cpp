/*
 * Checks which groups a tab or a keyword shows, how groups are ordered, and how join information
 * and loosely typed flags are read from JSON. Qt Test runs a function ending in _data first, then
 * calls the slot of the same name once per row of that table, where QFETCH picks the columns by
 * name. The filter tests share one constant list of groups and compare only ids in order, so they
 * check both the selection and the sorting. The JSON tests compare a whole GroupJoinInfo, or just
 * its invite switch.
 */
#include "data/model/group_join_info.h"
#include "domain/group/group_list.h"

#include <QJsonDocument>
#include <QTest>

using namespace tessaro;

namespace {

Contact group(const QString& id, const QString& name, qint64 role, const QString& ownerId = {},
              const QString& letter = {})
{
    Contact c;
    c.id = id;
    c.isGroup = 1;
    c.displayName = name;
    c.role = role;
    c.ownerId = ownerId;
    c.indexLetter = letter;
    return c;
}

QStringList idsOf(const QList<Contact>& contacts)
{
    QStringList ids;
    for (const Contact& c : contacts)
        ids.append(c.id);
    return ids;
}

// Text that does not parse, or is not an object, gives an empty object here, so a typing error in
// a row behaves like the "nothing" row instead of failing on its own.
QJsonObject mapOf(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

// QVariant carries the table cells, so these types must be declared before addColumn and QFETCH
// use them, and at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(tessaro::GroupTab)
Q_DECLARE_METATYPE(tessaro::GroupJoinInfo)

class TestGroupListAndJoinInfo : public QObject {
    Q_OBJECT

    // The user "me" owns g1 (stored role 3, a stale row), manages g2, is an
    // ordinary member of g3 and g4; g5 has no owner id.
    const QList<Contact> groups_{group("g1", "Alpha", 3, "me"), group("g2", "Beta", 2, "o"),
                                 group("g3", "Gamma", 3, "o"), group("g4", "Hiking Beta", 3, "o"),
                                 group("g5", "Delta", 1, "")};

private slots:
    void filtersByTabOrKeyword_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<GroupTab>("tab");
        QTest::addColumn<QStringList>("expected");

        // The result is sorted by letter, not left in list order: Delta falls between Beta and
        // Gamma, so g5 moves ahead of g3 and g4.
        QTest::addRow("all") << QString() << GroupTab::all
                             << QStringList{"g1", "g2", "g5", "g3", "g4"};
        QTest::addRow("created: by owner id, whatever the role")
            << QString() << GroupTab::created << QStringList{"g1"};
        QTest::addRow("managed") << QString() << GroupTab::managed << QStringList{"g2"};
        // This tab goes by the stored role 3, so g1 shows up here as well as under created, while
        // g5 with role 1 does not.
        QTest::addRow("joined") << QString() << GroupTab::joined << QStringList{"g1", "g3", "g4"};
        // The keyword is trimmed and matched without regard to case anywhere in the name: " beta "
        // finds Beta and Hiking Beta, although "me" created neither.
        QTest::addRow("a keyword ignores the tab")
            << QStringLiteral(" beta ") << GroupTab::created << QStringList{"g2", "g4"};
        QTest::addRow("a blank keyword keeps the tab")
            << QStringLiteral("   ") << GroupTab::managed << QStringList{"g2"};
    }

    void filtersByTabOrKeyword()
    {
        QFETCH(QString, keyword);
        QFETCH(GroupTab, tab);
        QFETCH(QStringList, expected);

        QCOMPARE(idsOf(visibleGroups(groups_, keyword, QStringLiteral("me"), tab)), expected);
    }

    // The user id is empty as well, so a bare comparison of the two ids would match g5, whose
    // owner id is "".
    void anEmptyOwnerIdIsNeverCreated()
    {
        QCOMPARE(idsOf(filterGroups(groups_, GroupTab::created, QString())), QStringList{});
    }

    // A group without an index letter is placed by its name, so "apple" lands among the A groups.
    // Within a letter the input order stays: b1 Bravo remains ahead of b2 Baker.
    void sortsByLetterWithHashLast()
    {
        const QList<Contact> input{group("b1", "Bravo", 3, {}, "B"), group("h1", "1st", 3, {}, "#"),
                                   group("a1", "Able", 3, {}, "A"),
                                   group("b2", "Baker", 3, {}, "B"), group("a2", "apple", 3)};
        // The extra parentheses keep the commas of the list from splitting the macro's arguments.
        QCOMPARE(idsOf(sortGroups(input)), (QStringList{"a1", "a2", "b1", "b2", "h1"}));
    }

    // The keys the server uses for one field, the first one not null wins.
    void readsJoinInformation_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<GroupJoinInfo>("expected");

        QTest::addRow("main keys")
            << QByteArray(R"({"id":"group-4","name":"Hikers","avatar":"/h.png",
                              "groupUserCount":"12","isJoin":true,"setting":{"invite":1},
                              "inviteUid":17,"qrUrl":"/qr.png","qrExpire":"12-01"})")
            << GroupJoinInfo{"group-4", "Hikers", "/h.png",  12,     true,
                             true,      "17",     "/qr.png", "12-01"};
        // The null groupUserCount is passed over and group_user_count gives 3, so the 9 in
        // user_count is not reached. Numbers become text where the field is text: 42 gives "42"
        // and 7 gives "7".
        QTest::addRow("other keys, nulls skipped")
            << QByteArray(R"({"id":null,"group_id":42,"name":null,"displayName":"Cyclists",
                              "groupUserCount":null,"group_user_count":3,"user_count":9,
                              "is_join":"1","invite_uid":null,"invite_id":"8",
                              "qr_url":"/q","qr_expire":7})")
            << GroupJoinInfo{"42", "Cyclists", "", 3, true, true, "8", "/q", "7"};
        QTest::addRow("nothing") << QByteArray("{}")
                                 << GroupJoinInfo{"", "", "", 0, false, true, "", "", ""};
    }

    void readsJoinInformation()
    {
        QFETCH(QByteArray, json);
        QFETCH(GroupJoinInfo, expected);

        QCOMPARE(GroupJoinInfo::fromJson(mapOf(json)), expected);
    }

    // The group setting comes as a map or as JSON text; anything unreadable
    // leaves inviting open.
    void readsTheInviteSwitch_data()
    {
        QTest::addColumn<QJsonObject>("map");
        QTest::addColumn<bool>("open");

        // The text rows hold JSON inside a JSON string, so the setting has to be parsed a second
        // time before its invite key can be read.
        const auto setting = [](const QJsonValue& value) {
            return QJsonObject{{"setting", value}};
        };
        QTest::addRow("map, invite 0") << setting(QJsonObject{{"invite", 0}}) << false;
        QTest::addRow("map, invite false") << setting(QJsonObject{{"invite", false}}) << false;
        QTest::addRow("text, invite text 0") << setting("{\"invite\":\"0\"}") << false;
        QTest::addRow("text, invite text yes") << setting("{\"invite\":\"yes\"}") << true;
        QTest::addRow("text, no invite key") << setting("{\"mute\":1}") << true;
        QTest::addRow("text that is not JSON") << setting("{invite:0") << true;
        QTest::addRow("JSON text that is not an object") << setting("[0]") << true;
        QTest::addRow("blank text") << setting("  ") << true;
        // The 0 is the setting itself, not its invite key, so it does not close inviting.
        QTest::addRow("a number") << setting(0) << true;
        QTest::addRow("absent") << QJsonObject{} << true;
    }

    void readsTheInviteSwitch()
    {
        QFETCH(QJsonObject, map);
        QFETCH(bool, open);

        QCOMPARE(GroupJoinInfo::fromJson(map).inviteOpen, open);
    }

    // Numbers count as true unless they are 0. Text is trimmed and compared without case against a
    // few known words; other text, blank text and null give the fallback, which is why "no"
    // appears with both fallbacks.
    void readsTolerantFlags_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("fallback");
        QTest::addColumn<bool>("expected");

        QTest::addRow("true") << QJsonValue(true) << false << true;
        QTest::addRow("false, fallback true") << QJsonValue(false) << true << false;
        QTest::addRow("number 1") << QJsonValue(1) << false << true;
        QTest::addRow("number 0.5") << QJsonValue(0.5) << false << true;
        QTest::addRow("number 0, fallback true") << QJsonValue(0) << true << false;
        QTest::addRow("text 1") << QJsonValue("1") << false << true;
        QTest::addRow("text TRUE") << QJsonValue(" TRUE ") << false << true;
        QTest::addRow("text False, fallback true") << QJsonValue("False") << true << false;
        QTest::addRow("text 0, fallback true") << QJsonValue("0") << true << false;
        QTest::addRow("text no") << QJsonValue("no") << false << false;
        QTest::addRow("text no, fallback true") << QJsonValue("no") << true << true;
        QTest::addRow("blank, fallback true") << QJsonValue(" ") << true << true;
        QTest::addRow("null, fallback true") << QJsonValue() << true << true;
        QTest::addRow("absent") << QJsonValue(QJsonValue::Undefined) << false << false;
    }

    void readsTolerantFlags()
    {
        QFETCH(QJsonValue, value);
        QFETCH(bool, fallback);
        QFETCH(bool, expected);

        QCOMPARE(tolerantFlag(value, fallback), expected);
    }
};

QTEST_GUILESS_MAIN(TestGroupListAndJoinInfo)
#include "tst_group_list_and_join_info.moc"
