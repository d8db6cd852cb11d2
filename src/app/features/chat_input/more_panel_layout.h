#pragma once

#include <QList>
#include <QString>

namespace tessaro {

// One tile of the "more" panel.
enum class MoreTile { Album, Capture, VideoCall, VoiceCall, GroupCall, Video, File, ContactCard };

// What the panel offers for a conversation.
struct MoreTileFlags {
    bool desktop = false;
    bool isGroup = false;
    // The page lets the bar start a one-to-one call / open the group call.
    bool oneToOneCalls = false;
    bool groupCall = false;
};

// The tiles in their order: no camera on the desktop, call tiles only where
// the page gives them.
[[nodiscard]] QList<MoreTile> moreTilesOf(const MoreTileFlags& flags);
// The tile's translation key.
[[nodiscard]] QString moreTileLabelKey(MoreTile tile);
// The tile's name for QML and tests: "album", "capture", ...
[[nodiscard]] QString moreTileName(MoreTile tile);

// The panel's sizes in design pixels for a window of that size (also in
// design pixels) and that many tiles.
struct MorePanelLayout {
    double height = 0;
    double tileWidth = 0;
    int rows = 0;
    // Rows shrink by this factor (at most 1) to fit the height.
    double scale = 1;
    bool operator==(const MorePanelLayout&) const = default;
};
[[nodiscard]] MorePanelLayout morePanelLayout(double windowWidth, double windowHeight, int tiles);

} // namespace tessaro
