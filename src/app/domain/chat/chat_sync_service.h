#pragma once

#include "core/platform/provider.h"

#include <QCoroTask>

namespace tessaro {

// Keeps the window's local chat store in step with the server.
class ChatSyncService {
public:
    virtual ~ChatSyncService() = default;
    // Registers the frame handlers and the connection listener, once.
    virtual void start() = 0;
    // One catch-up pass; completes when the pass ends.
    virtual QCoro::Task<> catchUp() = 0;
    // The sign-out step, when the session ends or another user signs in.
    virtual QCoro::Task<> onLoggedOut() = 0;
};

class NoopChatSyncService final : public ChatSyncService {
public:
    void start() override {}
    QCoro::Task<> catchUp() override;
    QCoro::Task<> onLoggedOut() override;
};

extern const Provider<ChatSyncService> chatSyncServiceProvider;

} // namespace tessaro
