/*
 * Turns two WebSocket inputs, room frames and status changes, into calls on the presence tracker
 * and the hub. start() hooks up both; from then on onRoomFrame() passes a frame to the tracker
 * first and the hub second, while onStatus() acts only on a rise to connected. The hub and the
 * tracker may each be null, and the other is still served.
 */
#include "domain/group_call/group_call_sync_service.h"

#include "core/platform/window_container.h"
#include "core/util/json_value.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "core/ws/ws_router.h"
#include "core/ws/ws_service.h"
#include "domain/group_call/group_call_hub.h"
#include "domain/group_call/group_call_presence_tracker.h"
#include "domain/group_call/sfu_room.h"
#include "domain/group_call/sfu_trace.h"

#include <QJsonDocument>

namespace tessaro {

GroupCallSyncService::GroupCallSyncService(Parts parts, QObject* parent)
    : QObject(parent), parts_(std::move(parts))
{}

void GroupCallSyncService::start()
{
    if (started_)
        return;
    started_ = true;
    // The handler stays with the router and may be called after this object is gone; the pointer
    // is null by then and the frame is dropped.
    QPointer<GroupCallSyncService> self(this);
    parts_.router().registerHandler(QStringLiteral("sfuRoom"),
                                    [self](WsEvent frame) -> QCoro::Task<> {
                                        if (self)
                                            co_await self->onRoomFrame(std::move(frame));
                                    });
    parts_.followStatus(this, [this](WsStatus status) { onStatus(status); });
}

QCoro::Task<> GroupCallSyncService::onRoomFrame(WsEvent frame)
{
    const QString roomId = asText(frame.data.value(QStringLiteral("room_id")));
    if (roomId.isEmpty()) {
        logEvent(groupCallLogTag,
                 QStringLiteral("sfuRoom 事件没有 room_id：") +
                     QString::fromUtf8(QJsonDocument(frame.object).toJson(QJsonDocument::Compact)));
        co_return;
    }
    // Read before the hub handles the frame, so the tracker gets the room as it stood on arrival,
    // or an empty id when no room runs.
    SfuRoom* current = parts_.hub ? parts_.hub->room() : nullptr;
    if (parts_.presence)
        parts_.presence->onRoomEvent(frame.data, current ? current->roomId() : QString());
    if (parts_.hub)
        co_await OwnerGuard(this)(parts_.hub->onRoomChanged(frame.intValue(), roomId));
}

void GroupCallSyncService::onStatus(WsStatus status)
{
    // Only the edge counts: idle to connected is a rise, a repeated connected is not, and
    // connected, idle, connected rises twice.
    const bool risen = status == WsStatus::connected && last_ != WsStatus::connected;
    last_ = status;
    if (!risen)
        return;
    const QString tag = groupCallLogTag.toString();
    // Both are spawned, so the tracker's check does not wait for the hub's refresh to end.
    if (parts_.hub)
        spawn(parts_.hub->onReconnected(), tag);
    if (parts_.presence)
        spawn(parts_.presence->verify(), tag);
}

const Provider<GroupCallSyncService> groupCallSyncServiceProvider{
    QStringLiteral("groupCallSyncService"), [](WindowContainer& c) {
        GroupCallSyncService::Parts parts;
        WsService* ws = &c.read(wsServiceProvider);
        parts.router = [ws]() -> WsRouter& { return ws->router(); };
        parts.followStatus = [ws](QObject* context, std::function<void(WsStatus)> listener) {
            ws->statusChanges(context, std::move(listener));
        };
        parts.hub = &c.read(groupCallHubProvider);
        parts.presence = &c.read(groupCallPresenceProvider);
        return std::make_unique<GroupCallSyncService>(std::move(parts));
    }};

} // namespace tessaro
