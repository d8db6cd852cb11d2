#pragma once

#include <QString>

namespace tessaro {

// "/message/group/call?id=<id>&name=<name>", both values percent-encoded:
// the one way into a group call from every surface.
[[nodiscard]] QString groupCallRoute(const QString& conversationId, const QString& name);

// Whether a route's id names a group conversation a call can run in:
// "group-" and the group's id (a letter or digit, then letters, digits, "-"
// and "_"). Anything else (no id, a one-to-one peer's id, "system", blanks
// or other signs) joins nothing: its room id would reach the server as
// garbage.
[[nodiscard]] bool isGroupCallConversation(const QString& id);

} // namespace tessaro
