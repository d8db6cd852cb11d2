#pragma once

#include "domain/group/group_permissions.h"

#include <QJsonObject>
#include <QString>

namespace tessaro {

// What the chat information page offers the signed-in user of a group. The
// server enforces its own rules; this only shapes the page.
struct ChatInfoOffer {
    // Member tiles before the add and remove tiles; the grid never holds more
    // than 20 tiles in all.
    int memberTiles = 20;
    bool addTile = false;
    // Leads to the members page, where members are removed.
    bool removeTile = false;
    bool qrRow = false;
    // The notice page opens editable ("auth" 1) or read-only ("auth" 0).
    bool noticeEditable = false;
    bool management = false;
    // Clearing the history also clears it on the server for everyone.
    bool serverClear = false;
    // The danger row disbands instead of leaving.
    bool disband = false;

    bool operator==(const ChatInfoOffer&) const = default;

    [[nodiscard]] QString clearTipKey() const;
    [[nodiscard]] QString dangerKey() const;
    // "ChatInfoOffer(tiles=18 add remove ...)"
    [[nodiscard]] QString toString() const;
};

// Owners and managers count as privileged; before the member list is known
// everyone counts as an ordinary member (permissions all false).
[[nodiscard]] ChatInfoOffer chatInfoOfferOf(const GroupPermissions& permissions, bool invite);

// The group's settings: the "setting" entry of a stored conversation's extra
// map, empty when it is missing or not a map.
[[nodiscard]] QJsonObject groupSettingOf(const QJsonObject& extra);
// A flag is set when its value read as text is exactly "1" (a number 1 too).
[[nodiscard]] bool groupSettingFlag(const QJsonObject& setting, const QString& key);
// The speaking mode 0, 1 or 2; 0 when missing, unreadable or out of range.
[[nodiscard]] int groupNoSpeakMode(const QJsonObject& setting);

} // namespace tessaro
