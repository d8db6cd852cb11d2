/*
 * Keeps one chat bubble's drawable values in step with a row of a ChatItemsModel. setRows() and
 * setRow() choose the row, the model's signals report that it may have changed, and both paths end
 * in pull(), which compares the row with the stored members and announces the values that differ.
 * Link ranges are converted to a QVariantList on the way, and linkSource_ remembers what that list
 * was made from. The properties can also be set directly, without a model.
 */
#include "features/chat/message_bubble_item.h"

#include "features/chat/chat_items_model.h"

#include <QVariantMap>

namespace tessaro {

namespace {

// T is deduced from the member and from the value, so both must have one type; that is why pull()
// casts the kind and status to int and wraps the media in a QVariant. The member is written before
// the signal, so a handler that reads the property gets the new value.
template <typename T, typename Signal>
void assign(MessageBubbleItem* item, T& member, const T& value, Signal changed)
{
    if (member == value)
        return;
    member = value;
    emit(item->*changed)();
}

QVariantList linkValues(const QList<MessageTextLink>& links)
{
    QVariantList values;
    values.reserve(links.size());
    for (const MessageTextLink& link : links)
        values.append(QVariantMap{{QStringLiteral("start"), link.start},
                                  {QStringLiteral("length"), link.length},
                                  {QStringLiteral("url"), link.url}});
    return values;
}

} // namespace

MessageBubbleItem::MessageBubbleItem(QQuickItem* parent) : QQuickItem(parent) {}

void MessageBubbleItem::setRows(ChatItemsModel* rows)
{
    if (rows_ == rows)
        return;
    // The former model's connections go first, or its changes would still cause pulls here and
    // binding to it again later would connect it twice.
    for (const QMetaObject::Connection& connection : std::as_const(watched_))
        disconnect(connection);
    watched_.clear();
    rows_ = rows;
    if (rows) {
        watched_.append(connect(rows, &QAbstractItemModel::dataChanged, this,
                                [this](const QModelIndex& first, const QModelIndex& last) {
                                    pullIfShown(first.row(), last.row());
                                }));
        // The list moves the row's index itself; these catch a changed row
        // under an index that stayed.
        const auto any = [this] { pull(); };
        watched_.append(connect(rows, &QAbstractItemModel::rowsInserted, this, any));
        watched_.append(connect(rows, &QAbstractItemModel::rowsRemoved, this, any));
        watched_.append(connect(rows, &QAbstractItemModel::rowsMoved, this, any));
        watched_.append(connect(rows, &QAbstractItemModel::modelReset, this, any));
        watched_.append(connect(rows, &QAbstractItemModel::layoutChanged, this, any));
    }
    emit rowsChanged();
    pull();
}

void MessageBubbleItem::setRow(int row)
{
    if (row_ == row)
        return;
    row_ = row;
    emit rowChanged();
    pull();
}

void MessageBubbleItem::setSenderName(const QString& name)
{
    if (senderName_ == name)
        return;
    senderName_ = name;
    // senderLine shares senderNameChanged with senderName, so it has to be rebuilt before that
    // signal goes out.
    senderLine_ = name + QStringLiteral("  ");
    emit senderNameChanged();
}

void MessageBubbleItem::setLinks(const QVariantList& links)
{
    // Links set from outside were not made from a row, so the remembered source is dropped even
    // when the list turns out equal.
    linkSource_.clear();
    if (links_ == links)
        return;
    links_ = links;
    emit linksChanged();
}

void MessageBubbleItem::pullIfShown(int first, int last)
{
    if (row_ >= first && row_ <= last)
        pull();
}

void MessageBubbleItem::pull()
{
    if (!rows_)
        return;
    // A row taken out of the list (its index gone to -1) shows nothing: the
    // list keeps the bubble in its pool for reuse, only culled, and what it
    // last showed would go on running there, a "going" mark turning and
    // redrawing the window for ever.
    static const ChatRow none;
    const bool listed = row_ >= 0 && row_ < rows_->rows().size();
    const ChatRow& row = listed ? rows_->rows().at(row_) : none;
    // Values are stored and announced one after another, so a handler of an early signal can still
    // read later properties of the row shown before.
    assign(this, rowKey_, row.key, &MessageBubbleItem::rowKeyChanged);
    assign(this, label_, row.label, &MessageBubbleItem::labelChanged);
    assign(this, mine_, row.mine, &MessageBubbleItem::mineChanged);
    assign(this, kind_, int(row.kind), &MessageBubbleItem::kindChanged);
    assign(this, messageType_, row.message.type, &MessageBubbleItem::messageTypeChanged);
    assign(this, systemText_, row.systemText, &MessageBubbleItem::systemTextChanged);
    assign(this, canReedit_, row.canReedit, &MessageBubbleItem::canReeditChanged);
    assign(this, roleTag_, row.roleTag, &MessageBubbleItem::roleTagChanged);
    setSenderName(row.message.fromUserName);
    assign(this, avatar_, row.message.fromUserAvatar, &MessageBubbleItem::avatarChanged);
    assign(this, timeText_, row.timeText, &MessageBubbleItem::timeTextChanged);
    assign(this, messageText_, row.text.text, &MessageBubbleItem::messageTextChanged);
    // The size test is for links that came through setLinks(), which empties linkSource_: with two
    // such links and a row that has none, both sources are empty and compare equal, but 2 differs
    // from 0 and the list is rebuilt.
    if (linkSource_ != row.text.links || links_.size() != row.text.links.size()) {
        const QVariantList values = linkValues(row.text.links);
        linkSource_ = row.text.links;
        if (links_ != values) {
            links_ = values;
            emit linksChanged();
        }
    }
    assign(this, quote_, row.quote, &MessageBubbleItem::quoteChanged);
    assign(this, placeholder_, row.placeholder, &MessageBubbleItem::placeholderChanged);
    assign(this, media_, QVariant(row.media), &MessageBubbleItem::mediaChanged);
    assign(this, status_, int(row.status), &MessageBubbleItem::statusChanged);
    assign(this, tail_, hasTail(row.message.type), &MessageBubbleItem::tailChanged);
    assign(this, hasMenu_, row.hasMenu, &MessageBubbleItem::hasMenuChanged);
}

} // namespace tessaro
