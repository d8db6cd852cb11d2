#pragma once

#include <QMetaType>
#include <QString>

namespace tessaro {

// The life of the real-time connection. The order is part of the contract:
// callers compare statuses (everything after connected means "down").
enum class WsStatus { idle, connecting, connected, reconnecting, closed };

// "idle", "connecting", ... as written in the log.
[[nodiscard]] QString wsStatusName(WsStatus status);

} // namespace tessaro

Q_DECLARE_METATYPE(tessaro::WsStatus)
