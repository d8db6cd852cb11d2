#pragma once

#include <QString>
#include <stdexcept>

namespace tessaro {

// The one failure of a call on a window channel or a native channel. Callers
// tell the kinds apart by code(): the call subsystem treats every code but
// Failed and InvalidValue as "that window cannot be reached".
class WindowChannelError : public std::runtime_error {
public:
    enum class Code {
        // The receiver has no such method (the message is the receiver's own text).
        NotImplemented,
        // The window is open but nobody answers on that channel.
        NoHandler,
        // The window is closed (or closed while the call was pending).
        ChannelUnregistered,
        // No reply within the caller's limit.
        Timeout,
        // The receiver's handler failed; the message is its error.
        Failed,
        // A value that cannot cross between windows (not text, number, bool,
        // null, list or map).
        InvalidValue,
    };

    WindowChannelError(Code code, const QString& message);

    [[nodiscard]] Code code() const { return code_; }
    [[nodiscard]] const QString& message() const { return message_; }
    // "NO_HANDLER", "CHANNEL_UNREGISTERED" ... as the platform names them.
    [[nodiscard]] static QString codeName(Code code);

    [[nodiscard]] static WindowChannelError notImplemented(const QString& message)
    {
        return {Code::NotImplemented, message};
    }

private:
    Code code_;
    QString message_;
};

} // namespace tessaro
