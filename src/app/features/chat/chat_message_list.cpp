/*
 * Mirrors a window of stored messages in list_. start opens two watches: one brings steps that
 * take applies to the list, the other keeps holeUnder_ current.
 */
#include "features/chat/chat_message_list.h"

#include "data/repo/message_repository.h"

namespace tessaro {

void ChatMessageList::start(MessageRepository& messages, const QString& conversationId, int limit,
                            OnChange onChange, OnHoleUnder onHoleUnder)
{
    // The members are set before the watch is opened, so a delivery finds its callback in place.
    messages_ = &messages;
    onChange_ = std::move(onChange);
    window_ = std::make_shared<MessageWindow>(conversationId, limit);
    watch_ = messages.followWindow(window_, [this](const MessageWindowStep& step) { take(step); });
    holeWatch_ = messages.watchHole(
        conversationId, [this, onHoleUnder = std::move(onHoleUnder)](
                            const std::optional<MessageHole>& hole) {
            holeUnder_ = hole.has_value();
            if (onHoleUnder)
                onHoleUnder();
        });
}

void ChatMessageList::setLimit(int limit)
{
    if (!window_)
        return;
    // The window gets the limit first, so the rerun reads with the new one.
    window_->setLimit(limit);
    watch_.rerun();
}

QCoro::Task<MessageDao::NewestEdge> ChatMessageList::edge() const
{
    if (!messages_ || !window_)
        co_return MessageDao::NewestEdge{};
    co_return co_await messages_->windowEdge(window_);
}

void ChatMessageList::take(const MessageWindowStep& step)
{
    // List, count and limit move on before onChange_ runs, as the callback may read them.
    step.applyTo(list_);
    rowsRead_ += step.rowsRead;
    limit_ = step.limit;
    if (onChange_)
        onChange_(step.change);
}

} // namespace tessaro
