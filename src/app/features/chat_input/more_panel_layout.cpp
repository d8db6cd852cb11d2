/*
 * Decides which tiles the "more" panel offers and how large they are drawn. The tile list depends
 * only on the conversation's flags, and the two switch functions translate a tile into its label
 * key or its name. The layout needs just the number of tiles, not which ones they are.
 */
#include "features/chat_input/more_panel_layout.h"

#include <algorithm>

namespace tessaro {

namespace {

constexpr double maxPanelHeight = 560;
constexpr double panelShareOfWindow = 0.4;
constexpr double maxTileWidth = 160;
constexpr int tilesPerRow = 4;

} // namespace

QList<MoreTile> moreTilesOf(const MoreTileFlags& flags)
{
    QList<MoreTile> tiles{MoreTile::Album};
    if (!flags.desktop)
        tiles.append(MoreTile::Capture);
    // At most one of the two call branches applies: a one-to-one chat can get two call tiles, a
    // group a single one.
    if (!flags.isGroup && flags.oneToOneCalls)
        tiles.append({MoreTile::VideoCall, MoreTile::VoiceCall});
    if (flags.isGroup && flags.groupCall)
        tiles.append(MoreTile::GroupCall);
    tiles.append({MoreTile::Video, MoreTile::File, MoreTile::ContactCard});
    return tiles;
}

QString moreTileLabelKey(MoreTile tile)
{
    switch (tile) {
    case MoreTile::Album:
        return QStringLiteral("common.album");
    case MoreTile::Capture:
        return QStringLiteral("common.capture");
    case MoreTile::VideoCall:
        return QStringLiteral("message.videoCall");
    case MoreTile::VoiceCall:
        return QStringLiteral("message.voiceCall");
    case MoreTile::GroupCall:
        return QStringLiteral("group.call");
    case MoreTile::Video:
        return QStringLiteral("common.video");
    case MoreTile::File:
        return QStringLiteral("common.file");
    case MoreTile::ContactCard:
        return QStringLiteral("chat.userIDcard");
    }
    // Reached only by a value outside the enum, which gets a null string. A new tile needs a case
    // here and in moreTileName.
    return {};
}

QString moreTileName(MoreTile tile)
{
    switch (tile) {
    case MoreTile::Album:
        return QStringLiteral("album");
    case MoreTile::Capture:
        return QStringLiteral("capture");
    case MoreTile::VideoCall:
        return QStringLiteral("videoCall");
    case MoreTile::VoiceCall:
        return QStringLiteral("voiceCall");
    case MoreTile::GroupCall:
        return QStringLiteral("groupCall");
    case MoreTile::Video:
        return QStringLiteral("video");
    case MoreTile::File:
        return QStringLiteral("file");
    case MoreTile::ContactCard:
        return QStringLiteral("contactCard");
    }
    return {};
}

MorePanelLayout morePanelLayout(double windowWidth, double windowHeight, int tiles)
{
    MorePanelLayout layout;
    // A window 1000 high gives 400; from 1400 upwards the cap of 560 holds.
    layout.height = std::min(maxPanelHeight, windowHeight * panelShareOfWindow);
    // Four to a row: 30 of padding each side and three gaps of 60.
    layout.tileWidth = std::clamp((windowWidth - 60 - 3 * 60) / tilesPerRow, 0.0, maxTileWidth);
    // Rounds up, so 7 tiles make (7 + 3) / 4 = 2 rows; even no tiles count as one row.
    layout.rows = std::max(1, (tiles + tilesPerRow - 1) / tilesPerRow);
    // Two rows need 2 * 157 + 100 + 56 = 470, so a panel 400 high scales them by about 0.85, while
    // 560 leaves them at 1.
    const double needed = layout.rows * 157.0 + 100 + (layout.rows - 1) * 56.0;
    layout.scale = std::min(1.0, layout.height / needed);
    return layout;
}

} // namespace tessaro
