#include "domain/group_call/group_call_sync_service.h"

#include "core/platform/window_container.h"

namespace tessaro {

const Provider<GroupCallSyncService> groupCallSyncServiceProvider{
    QStringLiteral("groupCallSyncService"), [](WindowContainer&) { return std::make_unique<NoopGroupCallSyncService>(); }};

} // namespace tessaro
