#pragma once

#include "core/platform/provider.h"

namespace tessaro {

// Follows the group-call rooms through their frames.
class GroupCallSyncService {
public:
    virtual ~GroupCallSyncService() = default;
    // Registers the "sfuRoom" frame handler and the connection listener, once; returns at once.
    virtual void start() = 0;
};

class NoopGroupCallSyncService final : public GroupCallSyncService {
public:
    void start() override {}
};

extern const Provider<GroupCallSyncService> groupCallSyncServiceProvider;

} // namespace tessaro
