#pragma once

#include "core/platform/provider.h"

#include <QCoroTask>

namespace tessaro {

// The system's picture-in-picture for a call.
class CallPip {
public:
    virtual ~CallPip() = default;
    virtual QCoro::Task<bool> isInPip() = 0;
    virtual QCoro::Task<> leave() = 0;
};

// The desktop shows a call in its own child window, never in the system's
// picture-in-picture.
class NoopCallPip final : public CallPip {
public:
    QCoro::Task<bool> isInPip() override;
    QCoro::Task<> leave() override;
};

extern const Provider<CallPip> callPipProvider;

} // namespace tessaro
