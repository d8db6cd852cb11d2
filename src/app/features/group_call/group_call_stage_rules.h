#pragma once

#include "domain/group_call/sfu_room_view.h"

#include <QString>
#include <optional>

namespace tessaro {

// The one view the stage shows at a time.
enum class GroupCallStageKind { failure, joining, screen, ownScreen, speaker, wall };

// "failure", "joining", "screen", "ownScreen", "speaker", "wall" (the QML's names).
[[nodiscard]] QString groupCallStageKindName(GroupCallStageKind kind);

// What the stage's choice depends on, read from the call's view.
struct GroupCallStageFacts {
    SfuRoomPhase phase = SfuRoomPhase::idle;
    // The shown remote screen carries a stream.
    bool screenStream = false;
    // The user's own screen is being shared.
    bool screenSharing = false;
    // The active speaker's id names a row of the member list.
    bool speakerFound = false;
    int inCallCount = 0;
};

// A rebuild keeps the call running: the stage keeps the members it knew
// (their media are being set up again, so no screen), and shows the
// placeholder only when it knew nobody.
[[nodiscard]] GroupCallStageKind groupCallStageKindOf(const GroupCallStageFacts& facts);

// The narrow wall's columns: 2 up to 4 members, 3 up to 9, then 4.
[[nodiscard]] int narrowWallColumns(int members);

// The narrow wall in rpx: 40 between cells and around the grid, cells 0.82
// as wide as high.
struct NarrowWallGeometry {
    int columns = 2;
    double cellWidth = 0;
    double cellHeight = 0;
    static constexpr double gap = 40;
    static constexpr double avatar = 150;
};
[[nodiscard]] NarrowWallGeometry narrowWallGeometry(double widthRpx, int members);

// The wide wall in pixels: cells about 220 wide, 20 apart, 0.9 as wide as
// high, 28 above and below. A single row that does not fill the width is
// centred by its side margins, and its cells keep the width they would have
// in a full row.
struct WideWallGeometry {
    double sideMargin = 28;
    int columns = 1;
    double cellWidth = 0;
    double cellHeight = 0;
    static constexpr double gap = 20;
    static constexpr double verticalPadding = 28;
    static constexpr double avatar = 84;
};
[[nodiscard]] WideWallGeometry wideWallGeometry(double width, int members);

// The narrow speaker view's strip height in rpx for a stage of the given
// height in pixels; none when it would be under 120 rpx, capped at 210.
[[nodiscard]] std::optional<double> narrowStripHeight(double stageHeight, double pixelsPerRpx);
// The avatar of a tile in the narrow strip, in rpx.
[[nodiscard]] double narrowStripAvatar(double stripHeightRpx);

// The wide speaker view's strip height in pixels: 0.3 of the stage, capped
// at 140; none without another member in the call or under 90.
[[nodiscard]] std::optional<double> wideStripHeight(double stageHeight, int otherMembers);

} // namespace tessaro
