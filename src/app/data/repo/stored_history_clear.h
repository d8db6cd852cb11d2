#pragma once

#include <QCoroTask>
#include <QString>

namespace tessaro {

class ClearedChatsStore;
class ConversationRepository;
class MessageRepository;

// Clears a conversation's history on this device: the ids of its newest
// 3000 stored messages (message ids and server ids) and their latest send
// time are remembered as cleared, so the server's copies stay away, then its
// messages are deleted and its preview emptied. Store failures reach the
// caller; what was done before stays.
QCoro::Task<> clearStoredHistory(QString conversationId, MessageRepository& messages,
                                 ClearedChatsStore& cleared, ConversationRepository& conversations);

} // namespace tessaro
