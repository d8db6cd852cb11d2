#include "domain/group_call/group_call_presence_tracker.h"

#include "core/platform/window_container.h"

namespace tessaro {

const Provider<GroupCallPresenceTracker> groupCallPresenceTrackerProvider{
    QStringLiteral("groupCallPresenceTracker"), [](WindowContainer&) { return std::make_unique<NoopGroupCallPresenceTracker>(); }};

} // namespace tessaro
