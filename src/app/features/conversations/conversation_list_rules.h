#pragma once

#include "core/ws/ws_status.h"
#include "data/model/conversation.h"

#include <QList>
#include <QString>
#include <optional>

namespace tessaro {

// The row above the conversation list that tells how the connection is.
enum class ConnectionRow {
    none,
    // Grey: not connected yet.
    connecting,
    // Red: the connection was lost.
    disconnected,
};

// No status yet, idle or connecting: connecting; connected: none;
// reconnecting or closed: disconnected.
[[nodiscard]] ConnectionRow connectionRowOf(std::optional<WsStatus> status);
// "none", "connecting", "disconnected".
[[nodiscard]] QString connectionRowName(ConnectionRow row);
// The text key of the row, empty for none.
[[nodiscard]] QString connectionRowTextKey(ConnectionRow row);

// How the pinned conversations are folded away.
struct PinnedFold {
    // The fold row closes the list (three or more pinned).
    bool folding = false;
    // The pinned rows are left out of the list.
    bool hidePinned = false;
    // The fold row's arrow points up (folded) rather than down.
    bool arrowUp = false;

    bool operator==(const PinnedFold&) const = default;
};

[[nodiscard]] PinnedFold pinnedFoldOf(int pinnedCount, bool expanded);

// The entries of a conversation's row menu, in the menu's order.
enum class RowAction { markUnread, top, hide, notice, remove };

// Every entry, but no delete for a system account (kind 2).
[[nodiscard]] QList<RowAction> rowMenuActions(const Conversation& c);
// The entry's text key for c: pin or unpin, mute or unmute by its state.
[[nodiscard]] QString rowActionLabelKey(RowAction action, const Conversation& c);

} // namespace tessaro
