/*
 * Maps each connection status to its fixed lower-case word.
 */
#include "core/ws/ws_status.h"

namespace tessaro {

QString wsStatusName(WsStatus status)
{
    switch (status) {
    case WsStatus::idle:
        return QStringLiteral("idle");
    case WsStatus::connecting:
        return QStringLiteral("connecting");
    case WsStatus::connected:
        return QStringLiteral("connected");
    case WsStatus::reconnecting:
        return QStringLiteral("reconnecting");
    case WsStatus::closed:
        return QStringLiteral("closed");
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer; the name
    // is then empty.
    return {};
}

} // namespace tessaro
