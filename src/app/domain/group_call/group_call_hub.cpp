/*
 * Keeps a pointer to the window's running room and turns room-change events and reconnects into a
 * state refresh of it. Without a room, or for another room's id, the returned task does nothing.
 */
#include "domain/group_call/group_call_hub.h"

#include "core/platform/window_container.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "domain/group_call/sfu_room.h"
#include "domain/group_call/sfu_room_text.h"
#include "domain/group_call/sfu_trace.h"

namespace tessaro {

namespace {

QCoro::Task<> refreshQuietly(QPointer<SfuRoom> room, std::optional<qint64> epoch)
{
    // The callers check the room for null right before; it is not touched again after the await.
    try {
        co_await room->refreshRoomState(epoch);
    } catch (const OwnerGone&) {
        // The room went meanwhile; nothing left to repair.
    } catch (...) {
        logEvent(groupCallLogTag, QStringLiteral("推送对账失败（忽略，回查会补）：") +
                                      sfuErrorText(std::current_exception()));
    }
}

} // namespace

void GroupCallHub::release(const SfuRoom* room)
{
    // Only the room held now is cleared, so an old call's late release cannot detach a newer one.
    if (room_ == room)
        room_ = nullptr;
}

QCoro::Task<> GroupCallHub::onRoomChanged(std::optional<qint64> epoch, QString roomId)
{
    if (room_.isNull() || room_->roomId() != roomId)
        return []() -> QCoro::Task<> { co_return; }();
    return refreshQuietly(room_, epoch);
}

QCoro::Task<> GroupCallHub::onReconnected()
{
    if (room_.isNull())
        return []() -> QCoro::Task<> { co_return; }();
    return refreshQuietly(room_, std::nullopt);
}

const Provider<GroupCallHub> groupCallHubProvider{
    QStringLiteral("groupCallHub"),
    [](WindowContainer&) { return std::make_unique<GroupCallHub>(); }};

} // namespace tessaro
