#pragma once

#include <QString>

namespace tessaro {

// "/message/group/call?id=<id>&name=<name>", both values percent-encoded:
// the one way into a group call from every surface.
[[nodiscard]] QString groupCallRoute(const QString& conversationId, const QString& name);

} // namespace tessaro
