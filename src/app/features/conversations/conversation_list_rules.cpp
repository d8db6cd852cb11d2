#include "features/conversations/conversation_list_rules.h"

namespace tessaro {

ConnectionRow connectionRowOf(std::optional<WsStatus> status)
{
    if (!status)
        return ConnectionRow::connecting;
    switch (*status) {
    case WsStatus::idle:
    case WsStatus::connecting:
        return ConnectionRow::connecting;
    case WsStatus::connected:
        return ConnectionRow::none;
    case WsStatus::reconnecting:
    case WsStatus::closed:
        return ConnectionRow::disconnected;
    }
    return ConnectionRow::connecting;
}

QString connectionRowName(ConnectionRow row)
{
    switch (row) {
    case ConnectionRow::none:
        return QStringLiteral("none");
    case ConnectionRow::connecting:
        return QStringLiteral("connecting");
    case ConnectionRow::disconnected:
        return QStringLiteral("disconnected");
    }
    return QStringLiteral("none");
}

QString connectionRowTextKey(ConnectionRow row)
{
    switch (row) {
    case ConnectionRow::none:
        return {};
    case ConnectionRow::connecting:
        return QStringLiteral("chat.wsConnecting");
    case ConnectionRow::disconnected:
        return QStringLiteral("chat.wsDisconnect");
    }
    return {};
}

PinnedFold pinnedFoldOf(int pinnedCount, bool expanded)
{
    PinnedFold fold;
    fold.folding = pinnedCount > 2;
    fold.hidePinned = fold.folding && !expanded;
    fold.arrowUp = fold.hidePinned;
    return fold;
}

QList<RowAction> rowMenuActions(const Conversation& c)
{
    QList<RowAction> actions{RowAction::markUnread, RowAction::top, RowAction::hide,
                             RowAction::notice};
    if (c.isGroup < 2)
        actions.append(RowAction::remove);
    return actions;
}

QString rowActionLabelKey(RowAction action, const Conversation& c)
{
    switch (action) {
    case RowAction::markUnread:
        return QStringLiteral("chat.markUnread");
    case RowAction::top:
        return c.isTop == 1 ? QStringLiteral("chat.unTop") : QStringLiteral("chat.isTop");
    case RowAction::hide:
        return QStringLiteral("chat.hideChat");
    case RowAction::notice:
        return c.isNotice == 1 ? QStringLiteral("chat.noVoice") : QStringLiteral("chat.cancelNoVoice");
    case RowAction::remove:
        return QStringLiteral("chat.delChat");
    }
    return {};
}

} // namespace tessaro
