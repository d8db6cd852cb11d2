#pragma once

#include "core/platform/provider.h"

namespace tessaro {

// The live group calls of the user's groups.
class GroupCallPresenceTracker {
public:
    virtual ~GroupCallPresenceTracker() = default;
    // Forgets every live call and dismissed invitation.
    virtual void reset() = 0;
};

class NoopGroupCallPresenceTracker final : public GroupCallPresenceTracker {
public:
    void reset() override {}
};

extern const Provider<GroupCallPresenceTracker> groupCallPresenceTrackerProvider;

} // namespace tessaro
