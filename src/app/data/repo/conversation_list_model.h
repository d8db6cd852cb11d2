#pragma once

#include "data/db/sql_watch.h"
#include "data/model/conversation.h"

#include <QAbstractListModel>
#include <QList>

namespace tessaro {

// A conversation list for QML: one row per conversation, in the order given.
// A new list that differs resets the model and emits conversationsChanged.
class ConversationListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY conversationsChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        DisplayNameRole,
        AvatarRole,
        LastContentRole,
        LastSendTimeRole,
        LastTypeRole,
        IsGroupRole,
        UnreadRole,
        IsAtRole,
        IsTopRole,
        IsNoticeRole,
        RoleRole,
        IsOnlineRole,
        DraftRole,
    };

    explicit ConversationListModel(QObject* parent = nullptr);

    [[nodiscard]] const QList<Conversation>& conversations() const { return conversations_; }
    [[nodiscard]] int count() const { return int(conversations_.size()); }
    void setConversations(const QList<Conversation>& conversations);
    // Shows every list the watch delivers, from its latest one on.
    void follow(SqlWatch<QList<Conversation>> watch);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

signals:
    void conversationsChanged();

private:
    QList<Conversation> conversations_;
    SqlWatch<QList<Conversation>> watch_;
};

} // namespace tessaro
