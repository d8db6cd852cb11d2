/*
 * Checks the rules behind the group members page without a window or a server: who may act on
 * whom, what a row shows, what the mute sheet yields and how the row list updates. Members are
 * built by hand with a numeric role, 1 for the owner, 2 for a manager and 3 for a member.
 * Permissions come from the member list and the viewer's id, and rows are then made from a member,
 * those permissions and a clock. The clock is a fake one, so expiry texts are fixed.
 */
#include "data/model/no_speak.h"
#include "domain/group/group_permissions.h"
#include "fake_scheduler.h"
#include "features/group_admin/group_member_rows_model.h"
#include "features/group_admin/no_speak_sheet_state.h"

#include <QAbstractItemModelTester>
#include <QJsonObject>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;

namespace {

// The display name is the id in capitals, so the two can be told apart. Fields not set here, such
// as the mute time, keep their defaults.
GroupMember memberOf(const QString& id, qint64 role)
{
    GroupMember m;
    m.id = id;
    m.displayName = id.toUpper();
    m.role = role;
    return m;
}

// The group the tables look at: "own" is the viewer, with the viewer's role.
QList<GroupMember> groupWith(qint64 viewerRole)
{
    // The order matters to the row test, which mutes the member at index 3, "plain". "norole" has
    // role 0, which is none of the three known roles.
    return {memberOf(QStringLiteral("boss"), 1), memberOf(QStringLiteral("own"), viewerRole),
            memberOf(QStringLiteral("mgr"), 2), memberOf(QStringLiteral("plain"), 3),
            memberOf(QStringLiteral("norole"), 0)};
}

} // namespace

// Holds no fields: each test makes its own clock, sheet state or model, so the tests do not depend
// on their order.
class TestGroupMemberRules : public QObject {
    Q_OBJECT

private slots:
    // Who sees the more icon on whom, and which rows the sheet offers.
    void thePermissionTable_data()
    {
        QTest::addColumn<qint64>("viewerRole");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("more");
        // Sheet rows besides removal: transfer, manager, mute.
        QTest::addColumn<bool>("ownerRows");

        QTest::newRow("owner on a manager") << qint64(1) << "mgr" << true << true;
        QTest::newRow("owner on a member") << qint64(1) << "plain" << true << true;
        // Role 0 does not count as a member here. Even the owner, who may act on a role 3 member,
        // gets neither the icon nor the rows.
        QTest::newRow("owner on a member without a role") << qint64(1) << "norole" << false << false;
        QTest::newRow("owner on themself") << qint64(1) << "own" << false << false;
        // Managers may open the sheet on one another, but the second flag is false: transfer,
        // manager and mute stay with the owner.
        QTest::newRow("manager on a manager") << qint64(2) << "mgr" << true << false;
        QTest::newRow("manager on a member") << qint64(2) << "plain" << true << false;
        QTest::newRow("manager on the owner") << qint64(2) << "boss" << false << false;
        QTest::newRow("manager on themself") << qint64(2) << "own" << false << false;
        QTest::newRow("member on a member") << qint64(3) << "plain" << false << false;
        QTest::newRow("member on the owner") << qint64(3) << "boss" << false << false;
    }
    void thePermissionTable()
    {
        QFETCH(qint64, viewerRole);
        QFETCH(QString, target);
        QFETCH(bool, more);
        QFETCH(bool, ownerRows);

        const FakeClock clock;
        const QList<GroupMember> members = groupWith(viewerRole);
        // The viewer's rights are worked out from their own entry in the list, so viewerRole
        // reaches the check through the "own" member.
        const GroupPermissions permissions = groupPermissionsOf(members, QStringLiteral("own"));
        GroupMember subject;
        // Finds the table's target by id. An id missing from groupWith() would leave a default
        // member, so new table rows must use one of its five ids.
        for (const GroupMember& m : members)
            if (m.id == target)
                subject = m;
        const GroupMemberRow row =
            groupMemberRowOf(subject, QStringLiteral("own"), permissions, clock);
        // The icon on the row and the opening of the sheet come from two functions. Both are held
        // to the same column, so that no icon leads to a sheet that stays shut.
        QCOMPARE(row.more, more);
        // Whether a row is the viewer's own goes by the id and not by the role.
        QCOMPARE(row.mine, target == u"own");
        const MemberActions actions = memberActionsOf(subject, QStringLiteral("own"), permissions);
        QCOMPARE(actions.open, more);
        QCOMPARE(actions.transferOwner, ownerRows);
        QCOMPARE(actions.setManager, ownerRows);
        QCOMPARE(actions.mute, ownerRows);
    }

    // The role tag of a row and the mute line, which shows only while the
    // mute runs.
    void theRowTagAndMuteLine_data()
    {
        QTest::addColumn<qint64>("role");
        // The column carries seconds in some rows and milliseconds in others; both forms must lead
        // to the right time.
        QTest::addColumn<qint64>("muteEndMs");
        QTest::addColumn<QString>("tagKey");
        QTest::addColumn<QString>("tagColor");
        QTest::addColumn<QString>("muteUntil");

        // The clock reads 2023-11-14 22:13:20 UTC.
        const qint64 now = 1'700'000'000'000;
        QTest::newRow("owner") << qint64(1) << qint64(0) << "group.owner" << "red" << "";
        QTest::newRow("manager") << qint64(2) << qint64(0) << "group.manage" << "orange" << "";
        // A missing role still gets a tag, in the manager's colour, while the ordinary member in
        // the next row gets none.
        QTest::newRow("no role") << qint64(0) << qint64(0) << "group.user" << "orange" << "";
        QTest::newRow("member") << qint64(3) << qint64(0) << "" << "" << "";
        // 1,700,000,000 plus 259,200 seconds is the same time of day three days later, so 11-14
        // 22:13 becomes 11-17 22:13.
        QTest::newRow("muted 3 days, in seconds")
            << qint64(3) << (now / 1000 + 3 * 86400) << "" << "" << "11-17 22:13";
        // The same field a thousand times larger is read as milliseconds: 3,600,000 of them are
        // one hour, so 22:13 becomes 23:13.
        QTest::newRow("muted, in milliseconds")
            << qint64(3) << (now + 3'600'000) << "" << "" << "11-14 23:13";
        // The end lies one minute before the clock's time, so the line is empty although a mute
        // time is stored.
        QTest::newRow("a mute that ended") << qint64(3) << (now / 1000 - 60) << "" << "" << "";
    }
    void theRowTagAndMuteLine()
    {
        QFETCH(qint64, role);
        QFETCH(qint64, muteEndMs);
        QFETCH(QString, tagKey);
        QFETCH(QString, tagColor);
        QFETCH(QString, muteUntil);

        const FakeClock clock;
        GroupMember m = memberOf(QStringLiteral("x"), role);
        m.noSpeakTime = muteEndMs;
        // Default permissions are enough, because the tag and the mute line do not depend on what
        // the viewer may do.
        const GroupMemberRow row = groupMemberRowOf(m, QStringLiteral("own"), {}, clock);
        QCOMPARE(row.tagKey, tagKey);
        QCOMPARE(row.tagColor, tagColor);
        QCOMPARE(row.muteUntil, muteUntil);
    }

    // The mute sheet as a user drives it: the opening, taps, and what the
    // closing yields and sends.
    void theMuteSheetSequences_data()
    {
        QTest::addColumn<qint64>("days");
        QTest::addColumn<bool>("muted");
        // "p<n>" a preset row, "c" the custom row, "-" minus, "+" plus.
        QTest::addColumn<QStringList>("taps");
        // The preset marked after the taps; 0 means that the custom row is the chosen one.
        QTest::addColumn<int>("preset");
        QTest::addColumn<qint64>("shown");
        // The sheet's closing value: "ok", "lift", "" for a dismissal.
        QTest::addColumn<QString>("close");
        QTest::addColumn<QString>("result");
        // Read from the payload. In rows where the sheet yields nothing, both sent columns are -1
        // and are never compared.
        QTest::addColumn<qint64>("sentDays");
        QTest::addColumn<qint64>("sentTimer");

        QTest::newRow("0 days opens at 1, custom")
            << qint64(0) << false << QStringList{} << 0 << qint64(1) << "ok"
            << "NoSpeakSheetResult.apply(NoSpeakChoice.custom(1 天))" << qint64(1) << qint64(0);
        // Choosing preset 2 sets the days to 1, whatever the sheet opened with. The plus then
        // makes it 2 and moves the choice back to custom, so the preset is 0 again.
        QTest::newRow("7 days, one hour, plus")
            << qint64(7) << false << QStringList{"p2", "+"} << 0 << qint64(2) << "ok"
            << "NoSpeakSheetResult.apply(NoSpeakChoice.custom(2 天))" << qint64(2) << qint64(0);
        // A preset sends its own number as the timer together with one day; a custom choice sends
        // its days and a timer of 0.
        QTest::newRow("a preset")
            << qint64(7) << false << QStringList{"p2"} << 2 << qint64(1) << "ok"
            << "NoSpeakSheetResult.apply(NoSpeakChoice.preset(2))" << qint64(1) << qint64(2);
        // The days kept are the 1 that the preset had set, not the 5 of the opening.
        QTest::newRow("custom keeps the days")
            << qint64(5) << false << QStringList{"p4", "c"} << 0 << qint64(1) << "ok"
            << "NoSpeakSheetResult.apply(NoSpeakChoice.custom(1 天))" << qint64(1) << qint64(0);
        // The steps themselves have no limits. The value is brought into the range 1 to 365 when
        // the sheet closes, so the shown and the sent days can differ.
        QTest::newRow("minus at 1 shows 0, sends 1")
            << qint64(1) << false << QStringList{"-"} << 0 << qint64(0) << "ok"
            << "NoSpeakSheetResult.apply(NoSpeakChoice.custom(1 天))" << qint64(1) << qint64(0);
        // Three steps down from 1 show -2, and the closing still sends 1.
        QTest::newRow("below zero, sends 1")
            << qint64(1) << false << QStringList{"-", "-", "-"} << 0 << qint64(-2) << "ok"
            << "NoSpeakSheetResult.apply(NoSpeakChoice.custom(1 天))" << qint64(1) << qint64(0);
        QTest::newRow("over 365, sends 365")
            << qint64(365) << false << QStringList{"+"} << 0 << qint64(366) << "ok"
            << "NoSpeakSheetResult.apply(NoSpeakChoice.custom(365 天))" << qint64(365) << qint64(0);
        // Neither 9 nor 0 is a preset, so the choice stays custom and the 3 days stay as they
        // were.
        QTest::newRow("a preset out of the table changes nothing")
            << qint64(3) << false << QStringList{"p9", "p0"} << 0 << qint64(3) << "ok"
            << "NoSpeakSheetResult.apply(NoSpeakChoice.custom(3 天))" << qint64(3) << qint64(0);
        // Lifting ignores the days chosen so far: 4 is shown, yet 0 days and timer 0 are sent.
        QTest::newRow("lift while muted")
            << qint64(3) << true << QStringList{"+"} << 0 << qint64(4) << "lift"
            << "NoSpeakSheetResult.cancelMute()" << qint64(0) << qint64(0);
        QTest::newRow("lift while not muted yields nothing")
            << qint64(3) << false << QStringList{} << 0 << qint64(3) << "lift" << "" << qint64(-1)
            << qint64(-1);
        // The tap did change the sheet, to preset 1 and one day, but closing without a value
        // throws that away.
        QTest::newRow("dismissed")
            << qint64(3) << true << QStringList{"p1"} << 1 << qint64(1) << "" << "" << qint64(-1)
            << qint64(-1);
    }
    void theMuteSheetSequences()
    {
        QFETCH(qint64, days);
        QFETCH(bool, muted);
        QFETCH(QStringList, taps);
        QFETCH(int, preset);
        QFETCH(qint64, shown);
        QFETCH(QString, close);
        QFETCH(QString, result);
        QFETCH(qint64, sentDays);
        QFETCH(qint64, sentTimer);

        NoSpeakSheetState state(days, muted);
        for (const QString& tap : std::as_const(taps)) {
            // The number after "p" is passed on unchecked, so that the sheet state itself has to
            // turn down 9 and 0.
            if (tap.startsWith(u'p'))
                state.choosePreset(tap.mid(1).toInt());
            else if (tap == u"c")
                state.chooseCustom();
            else
                state.step(tap == u"-" ? -1 : 1);
        }
        QCOMPARE(state.preset(), preset);
        QCOMPARE(state.days(), shown);
        // An empty text in the table stands for a sheet that closed without any value, which is
        // not the same as closing with an empty string.
        const std::optional<NoSpeakSheetResult> closed =
            state.resultOf(close.isEmpty() ? std::optional<QVariant>() : QVariant(close));
        QCOMPARE(closed ? closed->toString() : QString(), result);
        // Without a result there is no choice to build a payload from.
        if (!closed)
            return;
        const QJsonObject sent =
            noSpeakPayload(closed->choice, QStringLiteral("group-1"), QStringLiteral("u"));
        QCOMPARE(sent.value(QStringLiteral("noSpeakDay")).toInteger(), sentDays);
        QCOMPARE(sent.value(QStringLiteral("noSpeakTimer")).toInteger(), sentTimer);
    }

    // A value the sheet never closes with is a dismissal.
    void strangeClosingValuesYieldNothing()
    {
        // Muted on purpose: an unmuted sheet yields nothing for "lift" anyway, so the map holding
        // that key would prove nothing. The upper case "OK" shows that the match minds the case.
        NoSpeakSheetState state(2, true);
        for (const QVariant& value : {QVariant(true), QVariant(1), QVariant(QStringLiteral("OK")),
                                      QVariant(QVariantMap{{QStringLiteral("lift"), true}})})
            QVERIFY2(!state.resultOf(value), qPrintable(value.toString()));
    }

    // The rows change one by one: a reload that mutes one member changes
    // that row only; a list repeating an id is shown as it came.
    void theRowsChangeRowByRow()
    {
        const FakeClock clock;
        GroupMemberRowsModel model;
        // Attached before the first rows go in, so it watches each change signal from the start
        // and reports a broken model contract as a test failure.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QList<GroupMember> members = groupWith(1);
        const GroupPermissions permissions = groupPermissionsOf(members, QStringLiteral("own"));
        const auto rowsOf = [&](const QList<GroupMember>& list) {
            QList<GroupMemberRow> rows;
            for (const GroupMember& m : list)
                rows.append(groupMemberRowOf(m, QStringLiteral("own"), permissions, clock));
            return rows;
        };
        model.setRows(rowsOf(members));
        QCOMPARE(model.count(), 5);

        QList<GroupMember> muted = members;
        // One minute past 22:13:20 is 22:14:20, which gives the "11-14 22:14" below.
        muted[3].noSpeakTime = clock.nowMs() + 60'000;
        int resets = 0;
        QList<int> changed;
        // Connected after the first filling, so that its signals are not counted.
        connect(&model, &QAbstractItemModel::modelReset, this, [&] { ++resets; });
        // Notes the first row of each change. The expected list {3} therefore also says that there
        // was a single signal.
        connect(&model, &QAbstractItemModel::dataChanged, this,
                [&](const QModelIndex& from, const QModelIndex&) { changed.append(from.row()); });
        model.setRows(rowsOf(muted));
        QCOMPARE(changed, QList<int>{3});
        QCOMPARE(resets, 0);
        QCOMPARE(model.data(model.index(3), GroupMemberRowsModel::MuteUntilRole).toString(),
                 QStringLiteral("11-14 22:14"));

        // With the same id twice, rows cannot be paired by id. The model takes the list whole,
        // which shows as exactly one reset and six rows.
        QList<GroupMember> repeated = members;
        repeated.append(members.at(3));
        model.setRows(rowsOf(repeated));
        QCOMPARE(model.count(), 6);
        QCOMPARE(resets, 1);
    }
};

QTEST_GUILESS_MAIN(TestGroupMemberRules)
#include "tst_group_member_rules.moc"
