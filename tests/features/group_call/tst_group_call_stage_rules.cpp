/*
 * Pins the layout rules of the group-call stage: which view it shows, how the member walls are
 * divided into cells and how high the strips are. Qt Test calls each _data function once to build
 * a table, then runs the test of the same name once per row, so a new case is a new row and the
 * bodies stay as they are. The rules are plain calls on values with no state shared between tests.
 */
#include "features/group_call/group_call_stage_rules.h"

#include <QTest>

using namespace tessaro;

// addColumn and QFETCH carry these enums through QMetaType. The macro has to stand outside the
// namespace, with the qualified name.
Q_DECLARE_METATYPE(tessaro::SfuRoomPhase)
Q_DECLARE_METATYPE(tessaro::GroupCallStageKind)

class GroupCallStageRulesTest : public QObject {
    Q_OBJECT

private slots:
    void choiceOfView_data()
    {
        QTest::addColumn<SfuRoomPhase>("phase");
        QTest::addColumn<bool>("screenStream");
        QTest::addColumn<bool>("screenSharing");
        QTest::addColumn<bool>("speakerFound");
        QTest::addColumn<int>("inCall");
        QTest::addColumn<GroupCallStageKind>("kind");
        using P = SfuRoomPhase;
        using K = GroupCallStageKind;
        QTest::newRow("failed beats a shown screen") << P::failed << true << true << true << 3 << K::failure;
        QTest::newRow("idle") << P::idle << false << false << false << 0 << K::joining;
        QTest::newRow("joining") << P::joining << true << false << true << 3 << K::joining;
        // Both screen flags are set and still lose: while rebuilding, the choice rests on the
        // members alone. A known speaker among 3 gives the speaker view, no speaker gives the
        // wall, and a count of 0 falls back to joining.
        QTest::newRow("rebuilding keeps the members, not the screen") << P::rebuilding << true << true << true << 3 << K::speaker;
        QTest::newRow("rebuilding keeps the wall") << P::rebuilding << false << false << false << 3 << K::wall;
        QTest::newRow("rebuilding with nobody known") << P::rebuilding << false << false << false << 0 << K::joining;
        QTest::newRow("leaving") << P::leaving << false << false << false << 2 << K::joining;
        QTest::newRow("another's screen first") << P::joined << true << true << true << 3 << K::screen;
        QTest::newRow("own screen before the speaker") << P::joined << false << true << true << 3 << K::ownScreen;
        QTest::newRow("speaker with two in the call") << P::joined << false << false << true << 2 << K::speaker;
        // The speaker view needs company: the same facts with inCall 2 give the speaker, with 1
        // the wall.
        QTest::newRow("speaker alone shows the wall") << P::joined << false << false << true << 1 << K::wall;
        QTest::newRow("unknown speaker shows the wall") << P::joined << false << false << false << 4 << K::wall;
        QTest::newRow("nobody in the call") << P::joined << false << false << false << 0 << K::wall;
    }
    void choiceOfView()
    {
        QFETCH(SfuRoomPhase, phase);
        QFETCH(bool, screenStream);
        QFETCH(bool, screenSharing);
        QFETCH(bool, speakerFound);
        QFETCH(int, inCall);
        QFETCH(GroupCallStageKind, kind);
        const GroupCallStageKind got =
            groupCallStageKindOf({phase, screenStream, screenSharing, speakerFound, inCall});
        // Comparing the names rather than the enum values makes a failing row print readable text.
        QCOMPARE(groupCallStageKindName(got), groupCallStageKindName(kind));
    }

    void narrowWall_data()
    {
        QTest::addColumn<int>("members");
        QTest::addColumn<int>("columns");
        // The rows sit on both sides of each step: 4 members fill two columns and 5 open a third,
        // 9 fill three and 10 open a fourth. One member still gets two columns.
        QTest::newRow("1") << 1 << 2;
        QTest::newRow("4") << 4 << 2;
        QTest::newRow("5") << 5 << 3;
        QTest::newRow("9") << 9 << 3;
        QTest::newRow("10") << 10 << 4;
        QTest::newRow("30") << 30 << 4;
    }
    void narrowWall()
    {
        QFETCH(int, members);
        QFETCH(int, columns);
        const NarrowWallGeometry g = narrowWallGeometry(750, members);
        QCOMPARE(g.columns, columns);
        // The columns and their gaps fill the width exactly.
        QCOMPARE(g.columns * g.cellWidth + (g.columns + 1) * NarrowWallGeometry::gap, 750.0);
        QCOMPARE(g.cellWidth / g.cellHeight, 0.82);
    }

    void wideWall_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("members");
        QTest::addColumn<double>("margin");
        QTest::addColumn<int>("columns");
        QTest::addColumn<double>("cell");
        // A short row is centred at the full row's cell width. At 600 the full row is 28 + 3 × 168
        // + 2 × 20 + 28, so one member leaves (600 - 168) / 2 = 216 at each side and two leave
        // (600 - 356) / 2 = 122.
        QTest::newRow("600, one member centred") << 600.0 << 1 << 216.0 << 1 << 168.0;
        QTest::newRow("600, two members centred") << 600.0 << 2 << 122.0 << 2 << 168.0;
        QTest::newRow("600, a full row") << 600.0 << 3 << 28.0 << 3 << 168.0;
        QTest::newRow("600, two rows") << 600.0 << 7 << 28.0 << 3 << 168.0;
        QTest::newRow("1200, one member") << 1200.0 << 1 << 493.6 << 1 << 212.8;
        QTest::newRow("1200, nine members") << 1200.0 << 9 << 28.0 << 5 << 212.8;
        QTest::newRow("narrower than one cell") << 240.0 << 1 << 28.0 << 1 << 184.0;
        // With no members the geometry of a full row comes back, so the columns and cell size stay
        // usable.
        QTest::newRow("nobody") << 600.0 << 0 << 28.0 << 3 << 168.0;
    }
    void wideWall()
    {
        QFETCH(double, width);
        QFETCH(int, members);
        QFETCH(double, margin);
        QFETCH(int, columns);
        QFETCH(double, cell);
        const WideWallGeometry g = wideWallGeometry(width, members);
        QVERIFY2(qFuzzyCompare(g.sideMargin, margin), qPrintable(QString::number(g.sideMargin)));
        QCOMPARE(g.columns, columns);
        QVERIFY2(qFuzzyCompare(g.cellWidth, cell), qPrintable(QString::number(g.cellWidth)));
        QVERIFY(qFuzzyCompare(g.cellWidth / g.cellHeight, 0.9));
    }

    void narrowStrip_data()
    {
        QTest::addColumn<double>("stageHeight");
        QTest::addColumn<double>("unit");
        QTest::addColumn<double>("strip");
        QTest::addColumn<double>("avatar");
        // 0.42 × the stage's height in rpx; -1: no strip.
        QTest::newRow("short stage") << 200.0 << 1.0 << -1.0 << 0.0;
        // 0.42 × 285 = 119.7 gives no strip, 0.42 × 290 = 121.8 does. The avatar is the strip less
        // 60, and the strip stops growing at 210.
        QTest::newRow("just under 120") << 285.0 << 1.0 << -1.0 << 0.0;
        QTest::newRow("just over 120") << 290.0 << 1.0 << 121.8 << 61.8;
        QTest::newRow("between") << 400.0 << 1.0 << 168.0 << 108.0;
        QTest::newRow("tall stage capped") << 1200.0 << 1.0 << 210.0 << 150.0;
        // The height is turned into rpx first: 300 / 0.5 = 600, and 0.42 × 600 = 252 is capped to
        // 210. The result is in rpx too.
        QTest::newRow("half-size rpx") << 300.0 << 0.5 << 210.0 << 150.0;
    }
    void narrowStrip()
    {
        QFETCH(double, stageHeight);
        QFETCH(double, unit);
        QFETCH(double, strip);
        QFETCH(double, avatar);
        const std::optional<double> h = narrowStripHeight(stageHeight, unit);
        if (strip < 0) {
            QVERIFY(!h);
            return;
        }
        // QVERIFY returns from the test when it fails, so the optional is not dereferenced while
        // empty.
        QVERIFY(h);
        QVERIFY2(qFuzzyCompare(*h, strip), qPrintable(QString::number(*h)));
        QVERIFY(qFuzzyCompare(narrowStripAvatar(*h), avatar));
    }

    void wideStrip_data()
    {
        QTest::addColumn<double>("stageHeight");
        QTest::addColumn<int>("others");
        QTest::addColumn<double>("strip");
        QTest::newRow("under 300 high") << 299.0 << 3 << -1.0;
        // The strip is 0.3 of the stage's height, capped at 140: 300 gives 90, 400 gives 120, and
        // 900 would give 270. Below 300, or with nobody else, there is none.
        QTest::newRow("300 high") << 300.0 << 3 << 90.0;
        QTest::newRow("400 high") << 400.0 << 1 << 120.0;
        QTest::newRow("capped") << 900.0 << 2 << 140.0;
        QTest::newRow("nobody else") << 900.0 << 0 << -1.0;
    }
    void wideStrip()
    {
        QFETCH(double, stageHeight);
        QFETCH(int, others);
        QFETCH(double, strip);
        const std::optional<double> h = wideStripHeight(stageHeight, others);
        if (strip < 0) {
            QVERIFY(!h);
            return;
        }
        QVERIFY(h);
        QVERIFY(qFuzzyCompare(*h, strip));
    }
};

// Runs without a GUI application. The moc output is included below because the Q_OBJECT class
// lives in this source file.
QTEST_GUILESS_MAIN(GroupCallStageRulesTest)
#include "tst_group_call_stage_rules.moc"
