#pragma once

#include "data/db/message_holes.h"
#include "data/db/message_window.h"
#include "data/db/sql_watch.h"
#include "data/model/message.h"
#include "data/model/message_list_change.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace tessaro {

class MessageRepository;

// The chat's list on the page's thread: the newest `limit` stored messages
// of one conversation, oldest first, ending at its newest hole, kept in step
// with the store by the steps its MessageWindow on the store's worker
// delivers. A page costs what its rows cost however far back the list
// reaches: a raised limit brings only the rows it adds, a write only what it
// changed, and neither side copies or reads the rows it already holds.
class ChatMessageList {
public:
    // Told after each delivery, the list already moved on: how it changed.
    using OnChange = std::function<void(const MessageListChange& change)>;
    // Told when a recorded hole comes to lie under the list, or goes.
    using OnHoleUnder = std::function<void()>;

    // Follows the conversation's list of that limit; the first delivery
    // brings the whole list.
    void start(MessageRepository& messages, const QString& conversationId, int limit,
               OnChange onChange, OnHoleUnder onHoleUnder);
    // Another limit; the delivery that answers it comes through onChange,
    // also when it brings nothing.
    void setLimit(int limit);
    // What the store holds at the list's old end: how many of the list one
    // beyond its limit would hold, its oldest, and the newest hole (see
    // MessageDao::newestEdge), read without reading the list again.
    [[nodiscard]] QCoro::Task<MessageDao::NewestEdge> edge() const;

    [[nodiscard]] const QList<Message>& messages() const { return list_; }
    [[nodiscard]] qsizetype size() const { return list_.size(); }
    // The limit the last delivery answered.
    [[nodiscard]] int limit() const { return limit_; }
    // A hole in the stored history lies under the list's oldest row: older
    // history follows it, whatever the server's end said before.
    [[nodiscard]] bool holeUnder() const { return holeUnder_; }
    // The message rows the store read for this list, in all (what a page
    // costs the store, for tests and benchmarks).
    [[nodiscard]] qint64 rowsRead() const { return rowsRead_; }

private:
    void take(const MessageWindowStep& step);

    MessageRepository* messages_ = nullptr;
    std::shared_ptr<MessageWindow> window_;
    SqlWatch<MessageWindowStep> watch_;
    SqlWatch<std::optional<MessageHole>> holeWatch_;
    bool holeUnder_ = false;
    QList<Message> list_;
    int limit_ = 0;
    qint64 rowsRead_ = 0;
    OnChange onChange_;
};

} // namespace tessaro
