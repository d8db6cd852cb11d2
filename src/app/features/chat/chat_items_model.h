#pragma once

#include "data/model/message.h"
#include "features/chat/chat_row.h"

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <QtQmlIntegration>

namespace tessaro {

// One row of the chat list as the screen draws it: a time divider or a
// message with everything its bubble shows worked out.
struct ChatRow {
    // Stable over updates: "m" + the stored row id of a message, "t" + that
    // key for the divider drawn above it.
    QString key;
    bool divider = false;
    QString label;

    Message message;
    bool mine = false;
    BubbleKind kind = BubbleKind::Text;
    QString systemText;
    bool canReedit = false;
    // 1 owner, 2 manager, 0 no tag.
    int roleTag = 0;
    QString timeText;
    MessageText text;
    QString quote;
    QString placeholder;
    // The content view's values of a non-text message (mediaViewOf).
    QVariantMap media;
    BubbleStatus status = BubbleStatus::None;
    bool hasMenu = false;

    bool operator==(const ChatRow&) const = default;
};

// The rows of one chat, newest first (row 0 is drawn at the bottom). A new
// list is applied as row removals, inserts, moves and changes keyed by
// ChatRow::key, never as a reset, so the list keeps its place when a
// message arrives, changes or older ones are added.
class ChatItemsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the chat view model")
public:
    enum Role {
        KeyRole = Qt::UserRole + 1,
        DividerRole,
        LabelRole,
        MineRole,
        KindRole,
        TypeRole,
        SystemTextRole,
        CanReeditRole,
        RoleTagRole,
        SenderNameRole,
        AvatarRole,
        TimeTextRole,
        TextRole,
        LinksRole,
        QuoteRole,
        PlaceholderRole,
        StatusRole,
        TailRole,
        HasMenuRole,
        MediaRole,
    };

    explicit ChatItemsModel(QObject* parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    void apply(QList<ChatRow> rows);
    // Rows [first, first + removed) give way to inserted: the rows of the
    // same key at either end are changed in place (only where they differ),
    // the rest removed and inserted, so an untouched row is never visited.
    void splice(int first, int removed, QList<ChatRow> inserted);
    [[nodiscard]] const QList<ChatRow>& rows() const { return rows_; }
    // The row with this key, or -1.
    [[nodiscard]] Q_INVOKABLE int indexOfKey(const QString& key) const;

    // The key of a message row.
    [[nodiscard]] static QString keyOf(const Message& message);

private:
    void removeAbsent(const QSet<QString>& keep);

    QList<ChatRow> rows_;
};

} // namespace tessaro
