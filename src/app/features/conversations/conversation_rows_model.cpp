#include "features/conversations/conversation_rows_model.h"

#include "features/conversations/tile_presentation.h"

namespace tessaro {

ConversationRowsModel::ConversationRowsModel(QObject* parent) : QSortFilterProxyModel(parent) {}

void ConversationRowsModel::setList(ConversationListModel* list)
{
    list_ = list;
    setSourceModel(list);
}

void ConversationRowsModel::setInputs(Inputs inputs)
{
    inputs_ = std::move(inputs);
    refreshTiles();
}

void ConversationRowsModel::setHidePinned(bool hide)
{
    if (hide == hidePinned_)
        return;
    hidePinned_ = hide;
    invalidateRowsFilter();
}

void ConversationRowsModel::changedAll(const QList<int>& roles)
{
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0), roles);
}

void ConversationRowsModel::refreshTiles()
{
    changedAll({TitleRole, PrefixRole, PreviewRole, LiveRole, BadgeRole, BadgeTextRole, OnlineRole,
                TimeLabelRole});
}

void ConversationRowsModel::refreshLiveCalls()
{
    changedAll({LiveRole, PreviewRole});
}

bool ConversationRowsModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (!hidePinned_ || !list_ || sourceParent.isValid())
        return true;
    return list_->conversations().at(sourceRow).isTop != 1;
}

QVariant ConversationRowsModel::data(const QModelIndex& index, int role) const
{
    if (role < TitleRole)
        return QSortFilterProxyModel::data(index, role);
    if (!list_ || !index.isValid())
        return {};
    const QModelIndex source = mapToSource(index);
    if (!source.isValid() || source.row() >= list_->count())
        return {};
    const Conversation& c = list_->conversations().at(source.row());
    if (role == TimeLabelRole)
        return inputs_.timeLabel ? inputs_.timeLabel(c.lastSendTime) : QString();
    const Translate translate =
        inputs_.translate ? inputs_.translate
                          : Translate([](const QString& key, const TranslateParams&) { return key; });
    const TilePresentation tile =
        tilePresentation(c, inputs_.manualUnread && inputs_.manualUnread(c.id),
                         inputs_.liveCall ? inputs_.liveCall(c.id) : std::nullopt,
                         inputs_.onlineShown, translate);
    switch (role) {
    case TitleRole:
        return tile.title;
    case PrefixRole:
        return tile.prefix;
    case PreviewRole:
        return tile.preview;
    case LiveRole:
        return tile.live;
    case BadgeRole:
        return tileBadgeName(tile.badge);
    case BadgeTextRole:
        return tile.badgeText;
    case OnlineRole:
        return tile.online;
    default:
        return {};
    }
}

QHash<int, QByteArray> ConversationRowsModel::roleNames() const
{
    QHash<int, QByteArray> names = list_ ? list_->roleNames() : QHash<int, QByteArray>{};
    names.insert(TitleRole, "title");
    names.insert(PrefixRole, "prefix");
    names.insert(PreviewRole, "preview");
    names.insert(LiveRole, "live");
    names.insert(BadgeRole, "badge");
    names.insert(BadgeTextRole, "badgeText");
    names.insert(OnlineRole, "online");
    names.insert(TimeLabelRole, "timeLabel");
    return names;
}

} // namespace tessaro
