#include "domain/call/call_sync_service.h"

#include "core/platform/window_container.h"

namespace tessaro {

const Provider<CallSyncService> callSyncServiceProvider{
    QStringLiteral("callSyncService"), [](WindowContainer&) { return std::make_unique<NoopCallSyncService>(); }};

} // namespace tessaro
