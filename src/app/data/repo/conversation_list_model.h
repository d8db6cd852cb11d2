#pragma once

#include "data/db/sql_watch.h"
#include "data/model/conversation.h"

#include "data/repo/row_diff_list_model.h"

#include <QList>
#include <optional>

namespace tessaro {

class FrameTicks;

// A conversation list for QML: one row per conversation, in the order given.
// A new list that differs is applied as row changes (removals, moves,
// inserts, changed rows), so views keep their scroll position and selection,
// then conversationsChanged is emitted. A list that repeats an id (never one
// from the store) resets the model instead. Until the first list comes the
// list is loading, which is not the same as empty; a failed read of the
// store is kept as its text until a list comes again.
//
// Following a watch with frame ticks, the lists it delivers between two
// ticks are applied once, the newest: a burst of incoming messages re-sorts
// the list, moves its rows and counts its totals once a frame rather than
// once a message.
class ConversationListModel : public RowDiffListModel<Conversation> {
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
    // A list has come (loading is over) and is shown.
    void setConversations(const QList<Conversation>& conversations);
    // Whether a list has come at all.
    [[nodiscard]] bool loaded() const { return loaded_; }
    // The text of the store's last failed read; empty once a list came after it.
    [[nodiscard]] const QString& failure() const { return failure_; }
    // The rows the last change touched, as they were and as they are
    // (nothing for a row that was added or removed): what follows the list
    // can tell from them whether its figures may have changed. Read while
    // conversationsChanged is emitted; empty after it, and after a reset.
    struct Touched {
        std::optional<Conversation> before;
        std::optional<Conversation> after;
    };
    [[nodiscard]] const QList<Touched>& lastTouched() const { return touched_; }
    [[nodiscard]] bool lastChangeWasReset() const { return wasReset_; }
    // Shows every list the watch delivers, from its latest one on; with
    // ticks, the newest of those delivered before the next tick, then.
    void follow(SqlWatch<QList<Conversation>> watch, FrameTicks* ticks = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
    // The value of one of the roles above for a conversation, and their names.
    [[nodiscard]] static QVariant roleData(const Conversation& c, int role);
    [[nodiscard]] static QHash<int, QByteArray> roleNamesOf();

signals:
    void conversationsChanged();
    // loaded() or failure() changed.
    void loadStateChanged();

protected:
    // The rows alone, for a list derived from another one, which takes its
    // load state from that one (setLoadState).
    void applyConversations(const QList<Conversation>& conversations);
    void setLoadState(bool loaded, const QString& failure);

private:
    // The newest list the watch delivered since the last apply, if any.
    void applyDelivered();

    QList<Conversation> conversations_;
    bool loaded_ = false;
    QString failure_;
    QList<Touched> touched_;
    bool wasReset_ = false;
    SqlWatch<QList<Conversation>> watch_;
    FrameTicks* ticks_ = nullptr;
    bool delivered_ = false;
    bool tickAsked_ = false;
};

} // namespace tessaro
