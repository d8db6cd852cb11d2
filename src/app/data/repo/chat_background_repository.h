#pragma once

#include "core/platform/provider.h"

#include <QCoroTask>

namespace tessaro {

// The background pictures chosen for conversations.
class ChatBackgroundRepository {
public:
    virtual ~ChatBackgroundRepository() = default;
    // Deletes the background of every conversation.
    virtual QCoro::Task<> clearAll() = 0;
};

// Stands in until conversations can have backgrounds: there is none to delete.
class NoopChatBackgroundRepository final : public ChatBackgroundRepository {
public:
    QCoro::Task<> clearAll() override;
};

extern const Provider<ChatBackgroundRepository> chatBackgroundRepositoryProvider;

} // namespace tessaro
