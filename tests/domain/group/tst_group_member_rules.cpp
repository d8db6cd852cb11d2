/*
 * Checks the rules for group members: reading server rows, searching, finding mentions, working
 * out permissions and the actions they allow, and muting. Most slots are driven by a table from
 * the function with the same name plus _data; the small helpers build members and shorten them to
 * "id:role" text for comparison. Roles run through all of it: 1 is the owner, 2 a manager, 3 an
 * ordinary member, and 0 stands for a role that could not be read. Tests that depend on time use a
 * fake clock set to one fixed moment, so their labels do not change from run to run.
 */
#include "data/model/group_member.h"
#include "domain/group/group_permissions.h"
#include "data/model/no_speak.h"
#include "domain/group/user_group_manage_block.h"
#include "fake_scheduler.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <optional>

using namespace tessaro;
using tessaro::test::FakeClock;

namespace {

// 2023-11-14 22:13:20 UTC.
constexpr qint64 kNowMs = 1'700'000'000'000;
// In seconds, unlike kNowMs, so the tests divide kNowMs by 1000 before adding a day to it.
constexpr qint64 kDaySeconds = 86400;

// An array element that is not an object becomes an empty object, and text that is not a JSON
// array gives an empty list.
QList<QJsonObject> rowsOf(const char* json)
{
    QList<QJsonObject> rows;
    for (const QJsonValue& row : QJsonDocument::fromJson(json).array())
        rows.append(row.toObject());
    return rows;
}

// An empty name is replaced by "name " and the id, so a member with a truly empty name cannot be
// made through the arguments; a test that needs one has to clear displayName afterwards.
GroupMember member(const QString& id, qint64 role, const QString& name = {}, const QString& py = {})
{
    GroupMember m;
    m.id = id;
    m.role = role;
    m.displayName = name.isEmpty() ? QStringLiteral("name ") + id : name;
    m.namePy = py;
    return m;
}

// "id:role" of each member, in order.
QStringList summary(const QList<GroupMember>& members)
{
    QStringList out;
    for (const GroupMember& m : members)
        out.append(m.id + u':' + QString::number(m.role));
    return out;
}

} // namespace

// Needed before these types can be table columns. QList<GroupMember> needs no line of its own,
// because Qt handles a list once its element type is declared.
Q_DECLARE_METATYPE(GroupMember)
Q_DECLARE_METATYPE(GroupPermissions)
Q_DECLARE_METATYPE(MemberActions)
Q_DECLARE_METATYPE(std::optional<NoSpeakChoice>)
Q_DECLARE_METATYPE(std::optional<UserGroupManageBlock>)

class TestGroupMemberRules : public QObject {
    Q_OBJECT

private slots:
    // Rows the server sends with missing parts, and numbers written in
    // different ways: only whole numbers count.
    void parsesMemberRows_data()
    {
        QTest::addColumn<QByteArray>("rows");
        QTest::addColumn<QString>("exclude");
        QTest::addColumn<QStringList>("expected");

        // Only an object with a non-empty id makes a member, and the numeric id 7 is turned into
        // the text "7". A bad role, by contrast, does not drop the row, as the next table row
        // shows.
        QTest::addRow("no userInfo, a text, an empty id and a null id are skipped")
            << QByteArray(R"([{"role":1},{"role":1,"userInfo":"7"},{"role":1,"userInfo":[]},
                             {"role":1,"userInfo":{"id":""}},{"role":1,"userInfo":{"id":null}},
                             {"role":1,"userInfo":{"id":7}}])")
            << QString() << QStringList{"7:1"};
        // JSON keeps 2.0 as the whole number 2; only a written fraction or
        // text that is not a whole number reads 0.
        QTest::addRow("role as text 2, as 2.0, as 2.5, as text 2.0, as junk, absent")
            << QByteArray(R"([{"role":"2","userInfo":{"id":"a"}},{"role":2.0,"userInfo":{"id":"b"}},
                             {"role":2.5,"userInfo":{"id":"c"}},{"role":"2.0","userInfo":{"id":"d"}},
                             {"role":"x","userInfo":{"id":"e"}},{"userInfo":{"id":"f"}}])")
            << QString() << QStringList{"a:2", "b:2", "c:0", "d:0", "e:0", "f:0"};
        // Ids are compared as text, so "1" excludes the user whose id is the number 1. The rows
        // arrive as 3, 1, 2 and come out as 3, 2, which shows that parsing does not sort them.
        QTest::addRow("the excluded user is left out, the order kept")
            << QByteArray(R"([{"role":3,"userInfo":{"id":3}},{"role":1,"userInfo":{"id":1}},
                             {"role":2,"userInfo":{"id":2}}])")
            << QStringLiteral("1") << QStringList{"3:3", "2:2"};
    }

    void parsesMemberRows()
    {
        QFETCH(QByteArray, rows);
        QFETCH(QString, exclude);
        QFETCH(QStringList, expected);

        QCOMPARE(summary(parseGroupMembers(rowsOf(rows.constData()), exclude)), expected);
    }

    // The id is a number and the mute time is text in the row, yet the member holds the text "17"
    // and the number 1700086400. Parsing is called without a user to exclude.
    void readsEveryFieldOfAMember()
    {
        const QList<GroupMember> members = parseGroupMembers(rowsOf(
            R"([{"role":2,"no_speak_time":"1700086400","no_speak_day":1,
                 "userInfo":{"id":17,"displayName":"Li Lei","avatar":"/a.png","name_py":"lilei"}}])"));
        GroupMember expected;
        expected.id = QStringLiteral("17");
        expected.displayName = QStringLiteral("Li Lei");
        expected.avatar = QStringLiteral("/a.png");
        expected.namePy = QStringLiteral("lilei");
        expected.role = 2;
        expected.noSpeakTime = 1700086400;
        expected.noSpeakDay = 1;
        QCOMPARE(members, QList<GroupMember>{expected});
        QCOMPARE(members.first().toString(), QStringLiteral("GroupMember(17, Li Lei, role=2)"));
    }

    // The keyword is trimmed and case is ignored on both sides. "mei" occurs only in the namePy of
    // member 2, so that row proves the second field is searched; a blank keyword returns the list
    // unchanged.
    void searchesByNameOrPinyin()
    {
        const QList<GroupMember> members{member("1", 3, "Li Lei", "lilei"),
                                         member("2", 3, "韩梅梅", "hanmeimei"),
                                         member("3", 3, "Lucy", "LUCY")};
        QCOMPARE(summary(searchMembers(members, QStringLiteral("  LI "))), QStringList{"1:3"});
        QCOMPARE(summary(searchMembers(members, QStringLiteral("mei"))), QStringList{"2:3"});
        QCOMPARE(summary(searchMembers(members, QStringLiteral("lucy"))), QStringList{"3:3"});
        QCOMPARE(searchMembers(members, QStringLiteral("   ")), members);
    }

    void resolvesMentions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<GroupMember>>("members");
        QTest::addColumn<QStringList>("expected");

        const QList<GroupMember> pair{member("1", 3, "Ann"), member("2", 3, "Bob")};
        QTest::addRow("no members")
            << QStringLiteral("@Ann hi") << QList<GroupMember>{} << QStringList{};
        // The result follows the member list, not the text: Bob is mentioned first, but Ann's id
        // "1" comes first.
        QTest::addRow("both, in member order")
            << QStringLiteral("@Bob and @Ann") << pair << QStringList{"1", "2"};
        QTest::addRow("a name without @ is no mention")
            << QStringLiteral("Ann, @Bob") << pair << QStringList{"2"};
        // Both rows and both mentions point to id "1", which must appear once in the result.
        QTest::addRow("the same member twice, listed once")
            << QStringLiteral("@Ann @Ann")
            << QList<GroupMember>{member("1", 3, "Ann"), member("1", 3, "Ann")} << QStringList{"1"};
        // With an empty name, the text looked for shrinks to "@" alone, which "@ noon" contains.
        // Zed is not matched, since "@Zed" does not occur.
        QTest::addRow("an empty name matches any @")
            << QStringLiteral("mail me @ noon")
            << QList<GroupMember>{member("9", 3, "Zed"),
                                  [] {
                                      // The name is cleared after the call because member() would
                                      // otherwise fill in "name 8".
                                      GroupMember m = member("8", 3);
                                      m.displayName.clear();
                                      return m;
                                  }()}
            << QStringList{"8"};
    }

    void resolvesMentions()
    {
        QFETCH(QString, text);
        QFETCH(QList<GroupMember>, members);
        QFETCH(QStringList, expected);

        QCOMPARE(resolveAt(text, members), expected);
    }

    void readsTheUsersPermissions_data()
    {
        QTest::addColumn<QList<GroupMember>>("members");
        QTest::addColumn<QString>("userId");
        QTest::addColumn<GroupPermissions>("expected");

        const QList<GroupMember> members{member("o", 1), member("m", 2), member("u", 3)};
        QTest::addRow("owner") << members << QStringLiteral("o") << GroupPermissions{true, false};
        QTest::addRow("manager") << members << QStringLiteral("m") << GroupPermissions{false, true};
        QTest::addRow("member") << members << QStringLiteral("u") << GroupPermissions{};
        QTest::addRow("not listed") << members << QStringLiteral("x") << GroupPermissions{};
        // The list does hold a row with this empty id and role 1, so a plain lookup would make a
        // user without an id the owner.
        QTest::addRow("empty id") << QList<GroupMember>{member("", 1)} << QString()
                                  << GroupPermissions{};
        // The search stops at the first match: role 2 makes the user a manager, and the later row
        // with role 1 adds nothing.
        QTest::addRow("listed twice: the first row decides")
            << QList<GroupMember>{member("m", 2), member("m", 1)} << QStringLiteral("m")
            << GroupPermissions{false, true};
    }

    void readsTheUsersPermissions()
    {
        QFETCH(QList<GroupMember>, members);
        QFETCH(QString, userId);
        QFETCH(GroupPermissions, expected);

        QCOMPARE(groupPermissionsOf(members, userId), expected);
    }

    void printsPermissions()
    {
        QCOMPARE((GroupPermissions{true, false}).toString(),
                 QStringLiteral("GroupPermissions(owner=true manager=false)"));
    }

    // Who may do what to whom on the members page.
    void offersMemberActions_data()
    {
        QTest::addColumn<GroupPermissions>("me");
        QTest::addColumn<qint64>("role");
        QTest::addColumn<bool>("self");
        QTest::addColumn<MemberActions>("expected");

        const GroupPermissions owner{true, false};
        const GroupPermissions manager{false, true};
        const GroupPermissions plain{};
        // These values are given by position, so changing the order of the fields in MemberActions
        // or GroupPermissions would silently change what the table means.
        const MemberActions all{true, true, true, true};
        const MemberActions removeOnly{false, false, false, true};
        const MemberActions none{};

        QTest::addRow("owner on a member") << owner << qint64(3) << false << all;
        QTest::addRow("owner on a manager") << owner << qint64(2) << false << all;
        QTest::addRow("owner on themself") << owner << qint64(1) << true << none;
        QTest::addRow("manager on a member") << manager << qint64(3) << false << removeOnly;
        // A manager may remove a fellow manager just as an ordinary member; only the owner's row
        // and the manager's own row offer nothing.
        QTest::addRow("manager on another manager") << manager << qint64(2) << false << removeOnly;
        QTest::addRow("manager on the owner") << manager << qint64(1) << false << none;
        QTest::addRow("manager on themself") << manager << qint64(2) << true << none;
        QTest::addRow("member on a member") << plain << qint64(3) << false << none;
        // Role 0 is what parsing gives for a missing or unreadable role, and such a row offers no
        // actions even to the owner.
        QTest::addRow("owner on a row without role") << owner << qint64(0) << false << none;
    }

    void offersMemberActions()
    {
        QFETCH(GroupPermissions, me);
        QFETCH(qint64, role);
        QFETCH(bool, self);
        QFETCH(MemberActions, expected);

        const QString myId = QStringLiteral("me");
        // Whether the target is the user is decided by id alone, so the self flag only selects
        // which id the target gets; the role column belongs to the target, not to the user.
        const GroupMember target = member(self ? myId : QStringLiteral("other"), role);
        QCOMPARE(memberActionsOf(target, myId, me), expected);
        // The shortcut must agree with the open field of the full result, or the page could offer
        // an options menu that has nothing in it, or hide one that has.
        QCOMPARE(canOpenMemberOptions(target, myId, me), expected.open);
    }

    void buildsTheMuteRequest_data()
    {
        QTest::addColumn<std::optional<NoSpeakChoice>>("choice");
        QTest::addColumn<qint64>("day");
        QTest::addColumn<qint64>("timer");
        QTest::addColumn<QString>("printed");

        // A preset travels in noSpeakTimer with the day set to 1, while a custom length travels in
        // noSpeakDay with the timer at 0. So preset(3) gives 1 and 3, and custom(30) gives 30 and
        // 0.
        QTest::addRow("preset") << std::optional(NoSpeakChoice::preset(3)) << qint64(1) << qint64(3)
                                << QStringLiteral("NoSpeakChoice.preset(3)");
        QTest::addRow("custom 30 days")
            << std::optional(NoSpeakChoice::custom(30)) << qint64(30) << qint64(0)
            << QStringLiteral("NoSpeakChoice.custom(30 天)");
        // Custom days are held within 1 to 365: 0 and -5 become 1, and 400 becomes 365. The
        // bounded number also appears in the printed text, not just in the request. Without the
        // lower bound, custom(0) would send 0 and 0, the same request that lifts a mute.
        QTest::addRow("custom 0 days: 1")
            << std::optional(NoSpeakChoice::custom(0)) << qint64(1) << qint64(0)
            << QStringLiteral("NoSpeakChoice.custom(1 天)");
        QTest::addRow("custom 400 days: 365")
            << std::optional(NoSpeakChoice::custom(400)) << qint64(365) << qint64(0)
            << QStringLiteral("NoSpeakChoice.custom(365 天)");
        QTest::addRow("custom -5 days: 1")
            << std::optional(NoSpeakChoice::custom(-5)) << qint64(1) << qint64(0)
            << QStringLiteral("NoSpeakChoice.custom(1 天)");
        QTest::addRow("no choice lifts the mute")
            << std::optional<NoSpeakChoice>() << qint64(0) << qint64(0) << QString();
    }

    void buildsTheMuteRequest()
    {
        QFETCH(std::optional<NoSpeakChoice>, choice);
        QFETCH(qint64, day);
        QFETCH(qint64, timer);
        QFETCH(QString, printed);

        const QJsonObject payload =
            noSpeakPayload(choice, QStringLiteral("group-4"), QStringLiteral("17"));
        // The whole object is compared, so a missing, renamed or additional key fails the test
        // too.
        QCOMPARE(payload, (QJsonObject{{"id", "group-4"},
                                       {"user_id", "17"},
                                       {"noSpeakDay", day},
                                       {"noSpeakTimer", timer}}));
        // The row without a choice has nothing to print, and its empty printed column is never
        // read by a comparison.
        if (choice)
            QCOMPARE(choice->toString(), printed);
    }

    void choicesCompareByBothFields()
    {
        QCOMPARE(NoSpeakChoice::preset(2), NoSpeakChoice::preset(2));
        QVERIFY(NoSpeakChoice::preset(2) != NoSpeakChoice::preset(3));
        // Both are built from the number 1, so only the kind of choice tells them apart.
        QVERIFY(NoSpeakChoice::custom(1) != NoSpeakChoice::preset(1));
    }

    // The server writes the end of a mute in seconds or in milliseconds.
    void labelsTheEndOfAMute_data()
    {
        QTest::addColumn<QJsonValue>("time");
        QTest::addColumn<QString>("expected");

        // 1,700,000,000 + 86,400 = 1,700,086,400 seconds, which is 2023-11-15 22:13:20 UTC; the
        // label drops the year and the seconds.
        const qint64 tomorrow = kNowMs / 1000 + kDaySeconds;
        QTest::addRow("seconds") << QJsonValue(tomorrow) << QStringLiteral("11-15 22:13");
        // The same moment with three more digits must give the same label. No unit comes with the
        // value, so the size of the number has to settle it.
        QTest::addRow("milliseconds")
            << QJsonValue(tomorrow * 1000) << QStringLiteral("11-15 22:13");
        QTest::addRow("seconds as text")
            << QJsonValue(QString::number(tomorrow)) << QStringLiteral("11-15 22:13");
        // The end of the mute equals the clock's time exactly, so a mute counts as running only
        // while its end is still ahead.
        QTest::addRow("now is over") << QJsonValue(kNowMs) << QString();
        QTest::addRow("in the past") << QJsonValue(kNowMs / 1000 - 60) << QString();
        QTest::addRow("zero") << QJsonValue(0) << QString();
        QTest::addRow("absent") << QJsonValue() << QString();
    }

    void labelsTheEndOfAMute()
    {
        QFETCH(QJsonValue, time);
        QFETCH(QString, expected);

        const FakeClock clock(kNowMs);
        QCOMPARE(noSpeakExpiryLabel(time, clock), expected);
    }

    void buildsTheGroupBlockOfAUserDetail_data()
    {
        QTest::addColumn<QByteArray>("groupInfo");
        QTest::addColumn<QString>("viewed");
        QTest::addColumn<std::optional<UserGroupManageBlock>>("expected");

        const QByteArray tomorrow = QByteArray::number(kNowMs / 1000 + kDaySeconds);
        // The role, and with it the manager flag, describes the viewed user, while owner says
        // whether the viewing user owns the group.
        const auto block = [](qint64 role, const QString& muted, bool owner) {
            return std::optional(UserGroupManageBlock{.name = QStringLiteral("Hikers"),
                                                      .role = role,
                                                      .muted = muted,
                                                      .manager = role == 2,
                                                      .owner = owner});
        };
        QTest::addRow("no group information")
            << QByteArray("{}") << QStringLiteral("v") << std::optional<UserGroupManageBlock>();
        // The viewing user's manageRole decides whether there is a block at all. With 3, or with
        // no readable number, the result is empty even though owner_id is "me".
        QTest::addRow("an ordinary member sees none")
            << QByteArray(R"({"name":"Hikers","manageRole":3,"owner_id":"me"})")
            << QStringLiteral("v") << std::optional<UserGroupManageBlock>();
        QTest::addRow("no manageRole")
            << QByteArray(R"({"name":"Hikers","owner_id":"me"})") << QStringLiteral("v")
            << std::optional<UserGroupManageBlock>();
        QTest::addRow("manageRole not a number")
            << QByteArray(R"({"name":"Hikers","manageRole":"boss","owner_id":"me"})")
            << QStringLiteral("v") << std::optional<UserGroupManageBlock>();
        // The numeric owner_id 17 matches the viewed id "17", so a manager gets no block on the
        // owner's page.
        QTest::addRow("on the owner's detail")
            << QByteArray(R"({"name":"Hikers","manageRole":2,"owner_id":17})")
            << QStringLiteral("17") << std::optional<UserGroupManageBlock>();
        // The time is spliced in without quotes and so arrives as a JSON number of seconds, one
        // day after the fake clock's time.
        QTest::addRow("the owner on a muted manager")
            << QByteArray(R"({"name":"Hikers","manageRole":1,"owner_id":"me",
                              "userInfo":{"role":2,"no_speak_time":)" +
                          tomorrow + "}}")
            << QStringLiteral("v") << block(2, QStringLiteral("11-15 22:13"), true);
        QTest::addRow("a manager (manageRole as text) on a member")
            << QByteArray(R"({"name":"Hikers","manageRole":" 2 ","owner_id":"o",
                              "userInfo":{"role":3}})")
            << QStringLiteral("v") << block(3, QString(), false);
        // The fraction is cut off, not rounded, as rounding would give 2. The owner flag stays
        // false because it comes from owner_id, not from manageRole 1. A userInfo that is not an
        // object leaves role 0 and no mute.
        QTest::addRow("manageRole 1.9 counts as 1")
            << QByteArray(R"({"name":"Hikers","manageRole":1.9,"owner_id":"",
                              "userInfo":"none"})")
            << QStringLiteral("v") << block(0, QString(), false);
    }

    void buildsTheGroupBlockOfAUserDetail()
    {
        QFETCH(QByteArray, groupInfo);
        QFETCH(QString, viewed);
        QFETCH(std::optional<UserGroupManageBlock>, expected);

        const FakeClock clock(kNowMs);
        const QJsonObject info = QJsonDocument::fromJson(groupInfo).object();
        // The viewing user's id comes before the viewed one; both are strings, so swapping them
        // would still compile.
        QCOMPARE(userGroupManageBlockOf(info, QStringLiteral("me"), viewed, clock), expected);
    }

    // Roles outside 1 to 3 have no label and give an empty key. A failed comparison returns from
    // the slot at once, so the remaining roles of the table are then not checked.
    void labelsRoles()
    {
        const QList<std::pair<qint64, QString>> table{{1, QStringLiteral("group.owner")},
                                                      {2, QStringLiteral("group.manage")},
                                                      {3, QStringLiteral("group.user")},
                                                      {0, QString()},
                                                      {4, QString()}};
        for (const auto& [role, key] : table) {
            UserGroupManageBlock block;
            block.role = role;
            QCOMPARE(block.roleLabelKeyOrEmpty(), key);
        }
    }
};

// Creates an application object without a GUI, so the tests run without a display. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestGroupMemberRules)
#include "tst_group_member_rules.moc"
