#pragma once

#include "core/platform/provider.h"
#include "core/ws/ws_event.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>

#include <functional>

namespace tessaro {

class CallControllerSlot;
class ChatSyncService;
class WsRouter;

// Hands the one-to-one call frames to the call machine.
class CallSyncService {
public:
    virtual ~CallSyncService() = default;
    // Registers the "webrtc" frame handler, once; returns at once.
    virtual void start() = 0;
    // An invitation that came by a push: stored and rung unless the socket
    // brought it first (a call already live or the call page open).
    virtual QCoro::Task<> handlePushedCalling(QJsonObject signal) = 0;
};

// The window's call frames: every "webrtc" frame goes to the current call
// controller; an invitation ("calling") is first stored as a chat message,
// without an alert, through the chat sync (which stores a repeat once), and
// pauses the music.
class LiveCallSyncService final : public QObject, public CallSyncService {
    Q_OBJECT
public:
    struct Parts {
        std::function<WsRouter&()> router;
        std::function<ChatSyncService&()> chat;
        std::function<CallControllerSlot&()> calls;
        // Pauses the music player when it plays; never waited for.
        std::function<void()> pauseMusic;
    };

    explicit LiveCallSyncService(Parts parts, QObject* parent = nullptr);

    void start() override;
    QCoro::Task<> handlePushedCalling(QJsonObject signal) override;
    QCoro::Task<> onSignal(WsEvent frame);

private:
    Parts parts_;
    bool started_ = false;
};

extern const Provider<CallSyncService> callSyncServiceProvider;

} // namespace tessaro
