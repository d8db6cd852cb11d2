#include "features/conversations/conversation_rows_model.h"

#include "features/conversations/tile_presentation.h"

namespace tessaro {

ConversationRowsModel::ConversationRowsModel(QObject* parent)
    : RowDiffListModel<Conversation>(parent)
{}

void ConversationRowsModel::setList(ConversationListModel* list)
{
    if (list == list_)
        return;
    disconnect(listChanged_);
    list_ = list;
    if (list)
        listChanged_ = connect(list, &ConversationListModel::conversationsChanged, this,
                               &ConversationRowsModel::follow);
    follow();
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
    follow();
}

void ConversationRowsModel::follow()
{
    QList<Conversation> next;
    if (list_ && !hidePinned_) {
        // Shared, not copied: the rows only change where the list did.
        next = list_->conversations();
    } else if (list_) {
        next.reserve(list_->count());
        for (const Conversation& c : list_->conversations())
            if (c.isTop != 1)
                next.append(c);
    }
    const bool applied = applyRows(
        rows_, next, [](const Conversation& c) { return c.id; },
        [](const std::optional<Conversation>&, const std::optional<Conversation>&) {});
    if (!applied) {
        // A list that repeats an id: only a reset can show it.
        beginResetModel();
        rows_ = next;
        endResetModel();
    }
}

void ConversationRowsModel::changedAll(const QList<int>& roles)
{
    ++inputsRevision_;
    if (!rows_.isEmpty())
        emit dataChanged(index(0), index(int(rows_.size()) - 1), roles);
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

void ConversationRowsModel::refreshTimeLabels(const std::function<QString(qint64)>& before)
{
    if (!inputs_.timeLabel || !before)
        return;
    // Runs of changed rows, one change each: most of a long list is older
    // than a week, and its dates stay as they were.
    int runStart = -1;
    const auto flush = [&](int end) {
        if (runStart >= 0)
            emit dataChanged(index(runStart), index(end - 1), {TimeLabelRole});
        runStart = -1;
    };
    for (int row = 0; row < int(rows_.size()); ++row) {
        const qint64 time = rows_.at(row).lastSendTime;
        if (inputs_.timeLabel(time) != before(time)) {
            if (runStart < 0)
                runStart = row;
        } else {
            flush(row);
        }
    }
    flush(int(rows_.size()));
}

int ConversationRowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant ConversationRowsModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Conversation& c = rows_.at(index.row());
    if (role < TitleRole)
        return ConversationListModel::roleData(c, role);
    if (role == TimeLabelRole)
        return inputs_.timeLabel ? inputs_.timeLabel(c.lastSendTime) : QString();
    const TilePresentation& tile = tileOf(c);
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

const TilePresentation& ConversationRowsModel::tileOf(const Conversation& c) const
{
    if (tileCache_ && tileCache_->inputsRevision == inputsRevision_ && tileCache_->conversation == c)
        return tileCache_->tile;
    const Translate translate =
        inputs_.translate ? inputs_.translate
                          : Translate([](const QString& key, const TranslateParams&) { return key; });
    tileCache_ = TileCache{
        c, inputsRevision_,
        tilePresentation(c, inputs_.manualUnread && inputs_.manualUnread(c.id),
                         inputs_.liveCall ? inputs_.liveCall(c.id) : std::nullopt,
                         inputs_.onlineShown, translate)};
    return tileCache_->tile;
}

QHash<int, QByteArray> ConversationRowsModel::roleNames() const
{
    QHash<int, QByteArray> names = ConversationListModel::roleNamesOf();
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
