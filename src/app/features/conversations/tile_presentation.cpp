#include "features/conversations/tile_presentation.h"

#include "core/util/emoji_text.h"
#include "data/model/conversation_rules.h"
#include "data/model/message.h"

namespace tessaro {

QString tileBadgeName(TileBadge badge)
{
    switch (badge) {
    case TileBadge::space:
        return QStringLiteral("space");
    case TileBadge::bellOff:
        return QStringLiteral("bellOff");
    case TileBadge::redDot:
        return QStringLiteral("redDot");
    case TileBadge::greyDot:
        return QStringLiteral("greyDot");
    case TileBadge::count:
        return QStringLiteral("count");
    }
    return QStringLiteral("space");
}

QString badgeCountText(qint64 count)
{
    return count < 100 ? QString::number(count) : QStringLiteral("99+");
}

TilePresentation tilePresentation(const Conversation& c, bool manualUnread,
                                  const std::optional<QString>& liveCallText, bool onlineShown,
                                  const Translate& translate)
{
    TilePresentation out;
    out.title = ConversationRules::displayNameOf(c, translate);
    if (!c.draft.isEmpty())
        out.prefix = u'[' + translate(QStringLiteral("message.draft"), {}) + u']';
    else if (c.isAt > 0)
        out.prefix = u'['
                     + translate(QStringLiteral("message.remindMe"),
                                 {{QStringLiteral("count"), QString::number(c.isAt)}})
                     + u']';
    if (liveCallText) {
        out.live = true;
        out.preview = *liveCallText;
    } else {
        // A draft and a text message are what a person typed: their "<" is
        // text. Other kinds may carry the server's markup.
        const bool typed = !c.draft.isEmpty() || c.lastType == Message::defaultType;
        const QString line =
            c.draft.isEmpty() ? ConversationRules::previewOf(c, translate) : c.draft;
        out.preview = typed ? typedPreviewText(line) : previewText(line);
    }
    const bool muted = c.isNotice == 0;
    if (c.unread < 1)
        out.badge = muted ? TileBadge::bellOff : TileBadge::space;
    else if (manualUnread)
        out.badge = TileBadge::redDot;
    else if (muted)
        out.badge = TileBadge::greyDot;
    else {
        out.badge = TileBadge::count;
        out.badgeText = badgeCountText(c.unread);
    }
    out.online = onlineShown && c.isOnline == 1 && c.isGroup == 0;
    return out;
}

} // namespace tessaro
