#pragma once

#include "core/platform/provider.h"

#include <QCoroTask>

namespace tessaro {

// The one running group-call session of the window, if any.
class GroupCallSessionHost {
public:
    virtual ~GroupCallSessionHost() = default;
    // Ends the running session and waits for its end; nothing without one.
    virtual QCoro::Task<> end() = 0;
};

class NoopGroupCallSessionHost final : public GroupCallSessionHost {
public:
    QCoro::Task<> end() override;
};

extern const Provider<GroupCallSessionHost> groupCallSessionHostProvider;

} // namespace tessaro
