#pragma once

#include <QHashFunctions>
#include <QString>

namespace tessaro {

// What the chat list shows: the newest `limit` stored messages of one
// conversation. Paging raises the limit; the conversation never changes for
// the life of one page.
struct ChatQuery {
    QString conversationId;
    int limit = 20;

    bool operator==(const ChatQuery&) const = default;
};

inline size_t qHash(const ChatQuery& query, size_t seed = 0) noexcept
{
    return qHashMulti(seed, query.conversationId, query.limit);
}

} // namespace tessaro
