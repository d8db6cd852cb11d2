#pragma once

#include "data/db/message_dao.h"
#include "data/db/sql_watch.h"
#include "data/model/message.h"
#include "data/model/message_list_change.h"

#include <QHash>
#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace tessaro {

class SqlConnection;
class SqlDatabase;
struct SqlChanges;

// One step of a chat's list (MessageWindow): how the list went from the one
// before, with only the messages that came or changed. A reader applies it
// to the list it holds (applyTo) instead of being handed the whole list,
// which a long list would cost it to copy and to free at every step.
struct MessageWindowStep {
    MessageListChange change;
    // The messages at change.inserted and at change.updated, in that order.
    QList<Message> inserted;
    QList<Message> updated;
    // The limit the list answers after this step.
    int limit = 0;
    // Message rows the step read from the store: a page's rows, the rows a
    // write named, never the rows the list already held.
    int rowsRead = 0;

    // Turns the list the step started from into the list it ends with.
    void applyTo(QList<Message>& list) const;
};

// The chat's list of one conversation, kept on the store's worker: the
// newest `limit` stored messages, oldest first, none older than the newer
// edge of the conversation's newest hole (as MessageDao's list of the chat
// ends). It follows the store by reading only what changed: a raised limit
// reads the rows it adds, by key below the oldest held; a write reads the
// rows it named, and as many rows below the list as it lost; a moved hole
// reads its edge. A write that touched no row of the conversation costs it
// nothing, however large; only one that changed more of its rows than the
// list holds, or rows it did not name, reads the list again whole.
//
// step() runs on the worker only (the follower of SqlDatabase::follow);
// setLimit may be called from any thread and takes effect on the next rerun.
class MessageWindow {
public:
    MessageWindow(QString conversationId, int limit);

    // Follows the store with window (a watch of the database's worker that
    // runs step), each step delivered to onChange as it comes; the first
    // brings the whole list. An open chat's rows: delivered before the
    // lists the same write changes.
    [[nodiscard]] static SqlWatch<MessageWindowStep>
    follow(SqlDatabase& db, std::shared_ptr<MessageWindow> window,
           std::function<void(const MessageWindowStep&)> onChange);

    void setLimit(int limit) { wanted_.store(limit); }

    // The first delivery, a rerun (changes null) or a write's changes; null
    // when the list did not change (a rerun always delivers, so that its
    // asker hears back).
    std::shared_ptr<const MessageWindowStep> step(SqlConnection& connection,
                                                  const SqlChanges* changes);
    // What MessageDao::newestEdge gives for one beyond the limit, from the
    // list held: the store is asked only for the row just below it and the
    // newest hole, not to count the list again. On the worker only.
    [[nodiscard]] MessageDao::NewestEdge edge(SqlConnection& connection) const;

private:
    // A place in the conversation's order: (send time, server order).
    struct Edge {
        qint64 sendTime = 0;
        qint64 serverOrder = 0;
        auto operator<=>(const Edge&) const = default;
    };
    [[nodiscard]] Edge readEdge(SqlConnection& connection) const;
    // Up to n listed rows older than the cursor (none: the newest), oldest first.
    QList<Message> readBefore(SqlConnection& connection, std::optional<MessageCursor> cursor,
                              int n, int& rowsRead) const;
    // The ids of the conversation's rows that a write changed (the list's
    // and any other); none when it changed none of them; not known when the
    // store could not tell them (SqlChanges::byKey).
    [[nodiscard]] std::optional<QList<qint64>> touchedRows(const SqlChanges& changes) const;
    std::shared_ptr<const MessageWindowStep> reload(SqlConnection& connection, int rowsRead);
    std::shared_ptr<const MessageWindowStep> follow(SqlConnection& connection,
                                                    const SqlChanges& changes);
    std::shared_ptr<const MessageWindowStep> resize(SqlConnection& connection);
    // Moves the list to next, kept rows given by their place in the list
    // (ascending), arrived ones (sorted) merged in; the oldest beyond the
    // limit dropped.
    std::shared_ptr<const MessageWindowStep> merge(const QList<int>& gone, QList<Message> arrived,
                                                   int rowsRead);

    const QString conversationId_;
    std::atomic<int> wanted_;
    int limit_ = 0;
    bool started_ = false;
    // Oldest first, as delivered; and where each held row stands, by its
    // local id (a row a write names is found without a walk of the list).
    QList<Message> held_;
    QHash<qint64, MessageCursor> placeOf_;
    Edge edge_;
};

} // namespace tessaro
