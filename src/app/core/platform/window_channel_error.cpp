/*
 * Turns an error code and message into the exception's text: Timeout with "x" gives "TIMEOUT: x"
 * from what(), while message() keeps the bare "x".
 */
#include "core/platform/window_channel_error.h"

namespace tessaro {

WindowChannelError::WindowChannelError(Code code, const QString& message)
    : std::runtime_error((codeName(code) + QStringLiteral(": ") + message).toStdString()),
      code_(code), message_(message)
{}

QString WindowChannelError::codeName(Code code)
{
    switch (code) {
    case Code::NotImplemented:
        return QStringLiteral("NOT_IMPLEMENTED");
    case Code::NoHandler:
        return QStringLiteral("NO_HANDLER");
    case Code::ChannelUnregistered:
        return QStringLiteral("CHANNEL_UNREGISTERED");
    case Code::Timeout:
        return QStringLiteral("TIMEOUT");
    case Code::Failed:
        return QStringLiteral("FAILED");
    case Code::InvalidValue:
        return QStringLiteral("INVALID_VALUE");
    }
    // Reached only by a value outside the enum; the cases have no default.
    return QStringLiteral("FAILED");
}

} // namespace tessaro
