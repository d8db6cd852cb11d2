#pragma once

#include "core/platform/provider.h"
#include "core/ws/ws_event.h"

#include <QCoroTask>
#include <QString>

namespace tessaro {

// Keeps the window's local chat store in step with the server.
class ChatSyncService {
public:
    virtual ~ChatSyncService() = default;
    // Registers the frame handlers and the connection listener, once.
    virtual void start() = 0;
    // One catch-up pass; completes when the pass ends.
    virtual QCoro::Task<> catchUp() = 0;
    // Stores one message frame; true when the message was new to this client
    // and stored. alert false stores it without announcing it.
    virtual QCoro::Task<bool> handleIncoming(WsEvent frame, bool alert = true) = 0;
    // Binds a group to this window's real-time client on the server, so that
    // the group's frames reach it.
    virtual QCoro::Task<> bindGroupClient(QString groupId) = 0;
    // The sign-out step, when the session ends or another user signs in.
    virtual QCoro::Task<> onLoggedOut() = 0;
};

// The window's service over its socket, repositories and session.
extern const Provider<ChatSyncService> chatSyncServiceProvider;

} // namespace tessaro
