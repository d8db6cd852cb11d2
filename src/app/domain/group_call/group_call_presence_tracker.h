#pragma once

#include "core/platform/provider.h"

#include <QString>
#include <optional>

namespace tessaro {

// One live group call as the server announces it.
struct GroupCallLive {
    // The group conversation the call runs in.
    QString conversationId;
    QString roomId;
    // May be empty.
    QString callId;
    // The group's name and the member who started the call; may be empty.
    QString name;
    QString starter;
    // Announced as just started: it may be offered as an invitation.
    bool started = false;
    // The members in the call, when known.
    std::optional<qint64> members;

    bool operator==(const GroupCallLive&) const = default;
};

// The live group calls of the user's groups.
class GroupCallPresenceTracker {
public:
    virtual ~GroupCallPresenceTracker() = default;
    // The live call of that conversation, if one is known.
    [[nodiscard]] virtual std::optional<GroupCallLive> liveIn(const QString& conversationId) const = 0;
    // Forgets every live call and dismissed invitation.
    virtual void reset() = 0;
};

class NoopGroupCallPresenceTracker final : public GroupCallPresenceTracker {
public:
    [[nodiscard]] std::optional<GroupCallLive> liveIn(const QString&) const override
    {
        return std::nullopt;
    }
    void reset() override {}
};

extern const Provider<GroupCallPresenceTracker> groupCallPresenceTrackerProvider;

} // namespace tessaro
