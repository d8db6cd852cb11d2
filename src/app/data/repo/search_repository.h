#pragma once

#include "core/platform/provider.h"
#include "data/model/message.h"
#include "data/model/user_search_result.h"
#include "data/model/message_record.h"

#include <QCoroTask>
#include <QList>
#include <QString>

namespace tessaro {

class ChatApi;
class ConversationRepository;

// The server's searches: users to add or chat with, one conversation's
// history by keyword and type, and the messages around a found one. The user
// search and opening a chat with a found user turn a server failure into
// nothing found (the client has shown its notice); the history and context
// searches let it reach the page.
class SearchRepository {
public:
    SearchRepository(ChatApi& api, ConversationRepository& conversations)
        : api_(api), conversations_(conversations)
    {}

    // Users matching the trimmed keyword, in the server's order; nothing is
    // sent for a blank keyword.
    QCoro::Task<QList<UserSearchResult>> searchUsers(QString keyword);

    // Whether a conversation with the user is stored once this ends: a
    // missing one is made from the contact information the server gives for
    // the user.
    QCoro::Task<bool> ensureChatWith(QString userId);

    // One page of recordPageSize hits of the conversation's history, oldest
    // first. `type` is the message type searched ("all" for every type).
    QCoro::Task<MessageRecordPage> recordPage(QString conversationId, qint64 isGroup,
                                              QString keyword, int page, QString type);

    // The messages around, before or after the message, oldest first, each in
    // the conversation its row names.
    QCoro::Task<QList<Message>> contextMessages(ContextDirection direction, qint64 isGroup,
                                                QString msgId);

private:
    ChatApi& api_;
    ConversationRepository& conversations_;
};

extern const Provider<SearchRepository> searchRepositoryProvider;

} // namespace tessaro
