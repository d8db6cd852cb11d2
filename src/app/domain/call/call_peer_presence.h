#pragma once

#include "core/platform/provider.h"

#include <QString>

namespace tessaro {

// What the call controller hears about a peer's presence, so that a call
// with a peer who went offline can end.
class CallPeerPresence {
public:
    virtual ~CallPeerPresence() = default;
    virtual void peerOnline(const QString& userId) = 0;
    virtual void peerOffline(const QString& userId) = 0;
};

extern const Provider<CallPeerPresence> callPeerPresenceProvider;

} // namespace tessaro
