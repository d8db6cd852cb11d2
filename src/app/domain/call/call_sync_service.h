#pragma once

#include "core/platform/provider.h"

namespace tessaro {

// Hands the one-to-one call frames to the call machine.
class CallSyncService {
public:
    virtual ~CallSyncService() = default;
    // Registers the "webrtc" frame handler, once; returns at once.
    virtual void start() = 0;
};

class NoopCallSyncService final : public CallSyncService {
public:
    void start() override {}
};

extern const Provider<CallSyncService> callSyncServiceProvider;

} // namespace tessaro
