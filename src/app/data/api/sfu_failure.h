#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <exception>
#include <optional>

namespace tessaro {

class ApiException;

// What went wrong with an SFU call, as far as the room engine cares: whether
// the session on the SFU can still be used. Declared in this order on purpose
// (the diagnostics print the names).
enum class SfuFailureKind { unauthorized, sessionGone, sessionConflict, rejected, unknownOutcome };

// "unauthorized", "sessionGone", ...: the enumerator's own name.
[[nodiscard]] QString sfuFailureKindName(SfuFailureKind kind);

// The names of the nine SFU operations as failures and logs give them.
namespace sfuop {
inline constexpr QStringView session = u"session";
inline constexpr QStringView publish = u"publish";
inline constexpr QStringView subscribe = u"subscribe";
inline constexpr QStringView renegotiate = u"renegotiate";
inline constexpr QStringView close = u"close";
inline constexpr QStringView room = u"room";
inline constexpr QStringView mute = u"mute";
inline constexpr QStringView heartbeat = u"heartbeat";
inline constexpr QStringView leave = u"leave";
} // namespace sfuop

// The one failure of the group-call layer. The server access layer's
// failures are folded into it (fromApiException), and the room engine raises
// its own (a connection that never came up, an SFU that accepted nothing).
// Thrown by value; catch by reference.
class SfuFailure : public std::exception {
public:
    // The SFU's own codes.
    static constexpr qint64 codeRejected = 4001;
    static constexpr qint64 codeSessionGone = 4002;
    static constexpr qint64 codeSessionConflict = 4003;
    static constexpr qint64 codeUnauthorized = 4004;
    static constexpr qint64 codeUnknownOutcome = 4005;

    SfuFailure(SfuFailureKind kind, QString message, std::optional<qint64> code, QString operation);

    // A failure of the server access layer during `operation`, with its message.
    [[nodiscard]] static SfuFailure fromApiException(const ApiException& failure,
                                                     const QString& operation);
    // The room engine's own uncertain outcome (code 4005): after an exchange
    // the connection did not come up, so the session's state is unknown.
    [[nodiscard]] static SfuFailure fromCode(const QString& message, const QString& operation);

    [[nodiscard]] SfuFailureKind kind() const { return kind_; }
    [[nodiscard]] const QString& message() const { return message_; }
    [[nodiscard]] std::optional<qint64> code() const { return code_; }
    [[nodiscard]] const QString& operation() const { return operation_; }

    // The session is lost or its state after this call is unknown: it must
    // be replaced by a new one, never used again.
    [[nodiscard]] bool requiresRebuild() const;

    // "SfuFailure(sessionGone, code=4002, publish): <message>"; without a
    // code the ", code=…" part is left out.
    [[nodiscard]] QString toString() const;
    [[nodiscard]] const char* what() const noexcept override { return what_.constData(); }

private:
    SfuFailureKind kind_;
    QString message_;
    std::optional<qint64> code_;
    QString operation_;
    QByteArray what_;
};

} // namespace tessaro
