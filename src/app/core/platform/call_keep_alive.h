#pragma once

#include "core/platform/provider.h"

#include <QCoroTask>

namespace tessaro {

// Keeps a running call alive while the application is in the background (a
// foreground service with its notification, on platforms that need one).
class CallKeepAlive {
public:
    virtual ~CallKeepAlive() = default;
    // Whether the keep-alive may run (its notification is allowed).
    virtual QCoro::Task<bool> isEnabled() = 0;
    virtual QCoro::Task<> start(bool video) = 0;
    virtual QCoro::Task<> stop() = 0;
};

// A desktop process is not suspended behind other windows: nothing to keep alive.
class NoopCallKeepAlive final : public CallKeepAlive {
public:
    QCoro::Task<bool> isEnabled() override;
    QCoro::Task<> start(bool video) override;
    QCoro::Task<> stop() override;
};

extern const Provider<CallKeepAlive> callKeepAliveProvider;

} // namespace tessaro
