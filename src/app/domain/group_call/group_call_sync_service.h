#pragma once

#include "core/platform/provider.h"
#include "core/ws/ws_event.h"
#include "core/ws/ws_status.h"

#include <QCoroTask>
#include <QObject>

#include <functional>

namespace tessaro {

class GroupCallHub;
class GroupCallPresenceTracker;
class WsRouter;

// Follows the group-call rooms through the WebSocket: every "sfuRoom" frame
// goes to the presence tracker (the live calls of the user's groups) and to
// the hub (the room of the call the user is in), and each time the socket
// comes back the running room reads a fresh snapshot and the tracker checks
// its calls, since frames may have been missed while it was down.
class GroupCallSyncService : public QObject {
    Q_OBJECT
public:
    struct Parts {
        std::function<WsRouter&()> router;
        // Calls back with the socket's status now and on every change, while
        // the given object lives.
        std::function<void(QObject*, std::function<void(WsStatus)>)> followStatus;
        GroupCallHub* hub = nullptr;
        GroupCallPresenceTracker* presence = nullptr;
    };

    explicit GroupCallSyncService(Parts parts, QObject* parent = nullptr);

    // Registers the "sfuRoom" frame handler and the status listener, once;
    // returns at once.
    virtual void start();
    // One "sfuRoom" frame; completes when the hub's refresh ended.
    QCoro::Task<> onRoomFrame(WsEvent frame);

private:
    void onStatus(WsStatus status);

    Parts parts_;
    bool started_ = false;
    WsStatus last_ = WsStatus::idle;
};

extern const Provider<GroupCallSyncService> groupCallSyncServiceProvider;

} // namespace tessaro
