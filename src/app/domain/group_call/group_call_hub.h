#pragma once

#include "core/platform/provider.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <optional>

namespace tessaro {

class SfuRoom;

// The one place of a window that knows the room of the running group call.
// Room events and reconnects of the WebSocket become snapshot refreshes of
// that room; their failures are only logged, since the room's heartbeat and
// poll repair what a missed refresh leaves.
class GroupCallHub {
public:
    [[nodiscard]] SfuRoom* room() const { return room_.data(); }
    // The controller's room while its call runs.
    void setRoom(SfuRoom* room) { room_ = room; }
    // Forgets the room only when it is the one held.
    void release(const SfuRoom* room);

    // An "sfuRoom" event with its epoch: the held room of that id reads a
    // snapshot unless it saw that epoch already. Completes when the refresh
    // ended; never throws.
    QCoro::Task<> onRoomChanged(std::optional<qint64> epoch, QString roomId);
    // The WebSocket is connected again: the held room reads a snapshot.
    QCoro::Task<> onReconnected();

private:
    QPointer<SfuRoom> room_;
};

// One per window, made on first read.
extern const Provider<GroupCallHub> groupCallHubProvider;

} // namespace tessaro
