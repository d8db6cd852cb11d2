#pragma once

#include "core/i18n/translate.h"
#include "domain/group_call/group_call_presence_tracker.h"

#include <QString>
#include <optional>

namespace tessaro {

// What the chat's group-call strip says: the call's people (or that a call
// runs) and its action label, returning to the user's own call before
// joining a live one.
struct GroupCallBarText {
    QString text;
    QString action;
    bool operator==(const GroupCallBarText&) const = default;
};

// session: the number of in-call members of the user's own call when it
// runs in this conversation, else none. live: the live call the presence
// tracker knows in this conversation. None: no strip at all.
[[nodiscard]] std::optional<GroupCallBarText> barText(std::optional<int> session,
                                                      const std::optional<GroupCallLive>& live,
                                                      const Translate& t);

} // namespace tessaro
