#include "features/chat/chat_message_list.h"

#include "data/repo/message_repository.h"

namespace tessaro {

void ChatMessageList::start(MessageRepository& messages, const QString& conversationId, int limit,
                            OnChange onChange)
{
    onChange_ = std::move(onChange);
    window_ = std::make_shared<MessageWindow>(conversationId, limit);
    watch_ = messages.followWindow(window_, [this](const MessageWindowStep& step) { take(step); });
}

void ChatMessageList::setLimit(int limit)
{
    if (!window_)
        return;
    window_->setLimit(limit);
    watch_.rerun();
}

void ChatMessageList::take(const MessageWindowStep& step)
{
    step.applyTo(messages_);
    rowsRead_ += step.rowsRead;
    limit_ = step.limit;
    if (onChange_)
        onChange_(step.change);
}

} // namespace tessaro
