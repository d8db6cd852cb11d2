/*
 * Decides which view the stage shows and how large its tiles are, using nothing but the arguments.
 * The choice walks from failure down to the wall, and the first match wins. Grid cells share the
 * width left after gaps and margins; strip heights are a capped share of the stage's height, with
 * no value when that share is too small.
 */
#include "features/group_call/group_call_stage_rules.h"

#include <algorithm>
#include <cmath>

namespace tessaro {

namespace {

constexpr double kWideMaxCell = 220;
constexpr double kWideEdge = 28;
constexpr double kWideCellRatio = 0.9;
constexpr double kNarrowCellRatio = 0.82;

int wideColumns(double usable)
{
    if (usable <= kWideMaxCell)
        return 1;
    // Counts a cell with its gap as 240 and rounds up: 944 gives 4 columns, 250 gives 2.
    return std::max(1, int(std::ceil(usable / (kWideMaxCell + WideWallGeometry::gap))));
}

double wideCell(double usable, int columns)
{
    return std::max(0.0, (usable - (columns - 1) * WideWallGeometry::gap) / columns);
}

} // namespace

QString groupCallStageKindName(GroupCallStageKind kind)
{
    switch (kind) {
    case GroupCallStageKind::failure:
        return QStringLiteral("failure");
    case GroupCallStageKind::joining:
        return QStringLiteral("joining");
    case GroupCallStageKind::screen:
        return QStringLiteral("screen");
    case GroupCallStageKind::ownScreen:
        return QStringLiteral("ownScreen");
    case GroupCallStageKind::speaker:
        return QStringLiteral("speaker");
    case GroupCallStageKind::wall:
        return QStringLiteral("wall");
    }
    // Reached only by a value outside the enum.
    return QStringLiteral("wall");
}

GroupCallStageKind groupCallStageKindOf(const GroupCallStageFacts& facts)
{
    if (facts.phase == SfuRoomPhase::failed)
        return GroupCallStageKind::failure;
    const bool rebuilding = facts.phase == SfuRoomPhase::rebuilding && facts.inCallCount > 0;
    if (facts.phase != SfuRoomPhase::joined && !rebuilding)
        return GroupCallStageKind::joining;
    // A remote screen comes before the user's own when both are shared.
    if (facts.screenStream && !rebuilding)
        return GroupCallStageKind::screen;
    if (facts.screenSharing && !rebuilding)
        return GroupCallStageKind::ownScreen;
    // With one member the strip beside the speaker would be empty, so the wall shows instead.
    if (facts.speakerFound && facts.inCallCount >= 2)
        return GroupCallStageKind::speaker;
    return GroupCallStageKind::wall;
}

int narrowWallColumns(int members)
{
    if (members <= 4)
        return 2;
    if (members <= 9)
        return 3;
    return 4;
}

NarrowWallGeometry narrowWallGeometry(double widthRpx, int members)
{
    NarrowWallGeometry g;
    g.columns = narrowWallColumns(members);
    // There is one gap more than columns, as the outer edges count too: 720 rpx and 4 members give
    // (720 - 120) / 2 = 300.
    g.cellWidth = std::max(0.0, (widthRpx - (g.columns + 1) * NarrowWallGeometry::gap) / g.columns);
    g.cellHeight = g.cellWidth / kNarrowCellRatio;
    return g;
}

WideWallGeometry wideWallGeometry(double width, int members)
{
    WideWallGeometry g;
    const double usable = width - 2 * kWideEdge;
    const int fullColumns = wideColumns(usable);
    if (members > 0 && members < fullColumns) {
        // Example: width 1000 leaves 944, four columns of 221. Two members make a row of 462, so
        // the margin is 241 + 28 = 269, and the 462 left between the margins gives two columns of
        // 221 again.
        const double cell = wideCell(usable, fullColumns);
        const double row = cell * members + (members - 1) * WideWallGeometry::gap;
        g.sideMargin = std::max(kWideEdge, (usable - row) / 2 + kWideEdge);
    }
    // The grid lays out what the margins leave, as a full-width grid would.
    const double inner = width - 2 * g.sideMargin;
    g.columns = wideColumns(inner);
    g.cellWidth = wideCell(inner, g.columns);
    g.cellHeight = g.cellWidth / kWideCellRatio;
    return g;
}

std::optional<double> narrowStripHeight(double stageHeight, double pixelsPerRpx)
{
    if (pixelsPerRpx <= 0)
        return std::nullopt;
    // 200 px at 0.5 px per rpx give 168; 100 px give 84, so no strip.
    const double h = 0.42 * stageHeight / pixelsPerRpx;
    if (h < 120)
        return std::nullopt;
    return std::min(h, 210.0);
}

double narrowStripAvatar(double stripHeightRpx)
{
    return std::min(stripHeightRpx - 60, 150.0);
}

std::optional<double> wideStripHeight(double stageHeight, int otherMembers)
{
    const double h = std::min(0.3 * stageHeight, 140.0);
    // A stage of 400 gives 120, 500 is capped to 140, and 250 gives 75, so no strip.
    if (otherMembers < 1 || h < 90)
        return std::nullopt;
    return h;
}

} // namespace tessaro
