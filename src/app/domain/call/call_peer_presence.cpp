#include "domain/call/call_peer_presence.h"

#include "core/platform/window_container.h"

namespace tessaro {

const Provider<CallPeerPresence> callPeerPresenceProvider{
    QStringLiteral("callPeerPresence"),
    [](WindowContainer&) { return std::make_unique<NoopCallPeerPresence>(); }};

} // namespace tessaro
