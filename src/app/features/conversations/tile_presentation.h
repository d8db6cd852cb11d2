#pragma once

#include "core/i18n/translate.h"
#include "data/model/conversation.h"

#include <QString>
#include <optional>

namespace tessaro {

// What the badge at the right of a conversation row shows.
enum class TileBadge {
    // Nothing unread and alerts on: an empty space of the badge's height.
    space,
    // Nothing unread and muted: the bell-off icon.
    bellOff,
    // Marked unread by hand (muted or not): a red dot.
    redDot,
    // Unread while muted: a grey dot.
    greyDot,
    // Unread with alerts on: a red pill with the count.
    count,
};

// "space", "bellOff", "redDot", "greyDot", "count" (the names QML reads).
[[nodiscard]] QString tileBadgeName(TileBadge badge);

// The decisions behind one conversation row, apart from its drawing.
struct TilePresentation {
    QString title;
    // The red text before the preview ("[Draft]", "[2 @me]"), or empty.
    QString prefix;
    // The one-line preview, or the live group-call text when live is true.
    QString preview;
    bool live = false;
    TileBadge badge = TileBadge::space;
    // The count of a count badge: the number below 100, else "99+".
    QString badgeText;
    // The green online dot on the avatar.
    bool online = false;

    bool operator==(const TilePresentation&) const = default;
};

// The row of conversation c. manualUnread: the user marked it unread by hand;
// liveCallText: present while a group call is live in it; onlineShown: the
// server shows presence (its chatInfo.online is 1).
[[nodiscard]] TilePresentation tilePresentation(const Conversation& c, bool manualUnread,
                                                const std::optional<QString>& liveCallText,
                                                bool onlineShown, const Translate& translate);

// The unread figure as a badge shows it: the number below 100, else "99+".
[[nodiscard]] QString badgeCountText(qint64 count);

} // namespace tessaro
