/*
 * Reads a conversation's stored messages once, gathers their ids and latest send time, then awaits
 * three writes one after another.
 */
#include "data/repo/stored_history_clear.h"

#include "core/store/cleared_chats_store.h"
#include "data/repo/conversation_repository.h"
#include "data/repo/message_repository.h"

#include <QStringList>
#include <algorithm>

namespace tessaro {

namespace {
constexpr int kClearReadLimit = 3000;
} // namespace

QCoro::Task<> clearStoredHistory(QString conversationId, MessageRepository& messages,
                                 ClearedChatsStore& cleared, ConversationRepository& conversations)
{
    const QList<Message> stored = co_await messages.cached(conversationId, kClearReadLimit);
    QStringList ids;
    qint64 lastSendTime = 0;
    for (const Message& message : stored) {
        // A message with both ids adds two entries; one with neither adds none, yet its send time
        // still counts.
        if (message.msgId && !message.msgId->isEmpty())
            ids.append(*message.msgId);
        if (message.serverId)
            ids.append(QString::number(*message.serverId));
        lastSendTime = std::max(lastSendTime, message.sendTime);
    }
    // Marking comes before deleting: if it throws, the messages are still stored and their ids can
    // be gathered again.
    co_await cleared.mark(conversationId, ids, lastSendTime);
    co_await messages.deleteFor(conversationId);
    co_await conversations.clearPreview(conversationId);
}

} // namespace tessaro
