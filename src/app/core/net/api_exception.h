#pragma once

#include <QByteArray>
#include <QString>
#include <exception>
#include <memory>
#include <optional>

namespace tessaro {

// The failure of a request to the messaging server, with the text shown to
// the user. Thrown by value; catch by reference. The kinds are closed: the six
// classes below.
class ApiException : public std::exception {
public:
    ~ApiException() override = default;

    [[nodiscard]] const QString& message() const { return message_; }
    // Only the kinds that mean the session is gone ask for a new sign-in.
    [[nodiscard]] virtual bool needsLogin() const { return false; }
    [[nodiscard]] virtual QString kindName() const = 0;
    // The kind's name and the message in parentheses.
    [[nodiscard]] virtual QString toString() const;
    [[nodiscard]] const char* what() const noexcept override { return what_.constData(); }

    // The session generation the failed request started under; none for a
    // failure that no request of ApiClient raised.
    [[nodiscard]] std::optional<quint64> sessionGeneration() const { return generation_; }
    void setSessionGeneration(quint64 generation) { generation_ = generation; }

    // Throws a copy of this exception with its own kind.
    [[noreturn]] virtual void raise() const = 0;
    [[nodiscard]] virtual std::unique_ptr<ApiException> clone() const = 0;

protected:
    explicit ApiException(QString message);
    ApiException(const ApiException&) = default;
    ApiException& operator=(const ApiException&) = default;
    // Called by each kind's constructor once its fields are set.
    void setWhat() { what_ = toString().toUtf8(); }

private:
    QString message_;
    QByteArray what_;
    std::optional<quint64> generation_;
};

// HTTP status 401.
class UnauthorizedException final : public ApiException {
public:
    UnauthorizedException();
    // A refusal that another service words its own way.
    explicit UnauthorizedException(const QString& message);
    [[nodiscard]] static QString defaultMessage();
    [[nodiscard]] bool needsLogin() const override { return true; }
    [[nodiscard]] QString kindName() const override;
    [[noreturn]] void raise() const override { throw *this; }
    [[nodiscard]] std::unique_ptr<ApiException> clone() const override;
};

// Envelope code -1: the server's message, or a fixed one when it sent none.
class SessionExpiredException final : public ApiException {
public:
    explicit SessionExpiredException(const QString& message = {});
    [[nodiscard]] static QString defaultMessage();
    [[nodiscard]] bool needsLogin() const override { return true; }
    [[nodiscard]] QString kindName() const override;
    [[noreturn]] void raise() const override { throw *this; }
    [[nodiscard]] std::unique_ptr<ApiException> clone() const override;
};

// HTTP status 500 or above.
class ServerException final : public ApiException {
public:
    ServerException();
    [[nodiscard]] static QString defaultMessage();
    [[nodiscard]] QString kindName() const override;
    [[noreturn]] void raise() const override { throw *this; }
    [[nodiscard]] std::unique_ptr<ApiException> clone() const override;
};

// The server could not be reached in time, or not at all.
class NetworkUnavailableException final : public ApiException {
public:
    enum class Cause { timeout, connection };

    explicit NetworkUnavailableException(Cause cause);
    // The same failure told with a text of its own.
    NetworkUnavailableException(Cause cause, const QString& message);
    [[nodiscard]] static QString timeoutMessage();
    [[nodiscard]] static QString connectionMessage();
    [[nodiscard]] Cause cause() const { return cause_; }
    [[nodiscard]] QString kindName() const override;
    [[noreturn]] void raise() const override { throw *this; }
    [[nodiscard]] std::unique_ptr<ApiException> clone() const override;

private:
    Cause cause_;
};

// Any other non-zero envelope code: the server's message, or one naming the code.
class BusinessException final : public ApiException {
public:
    BusinessException(qint64 code, const QString& message = {});
    [[nodiscard]] static QString defaultMessage(qint64 code);
    [[nodiscard]] qint64 code() const { return code_; }
    [[nodiscard]] QString kindName() const override;
    // "BusinessException(<code>, <message>)"
    [[nodiscard]] QString toString() const override;
    [[noreturn]] void raise() const override { throw *this; }
    [[nodiscard]] std::unique_ptr<ApiException> clone() const override;

private:
    qint64 code_;
};

// A reply without a usable status, a failure of another kind (certificate
// refused, cancelled, cut off), or a failure other code reports with its own text.
class UnknownApiException final : public ApiException {
public:
    // The generic message.
    UnknownApiException();
    explicit UnknownApiException(const QString& message);
    // "请求失败（HTTP <status>）"; 0 when the reply had no status.
    [[nodiscard]] static UnknownApiException rejectedStatus(int status);
    [[nodiscard]] static QString defaultMessage();
    [[nodiscard]] QString kindName() const override;
    [[noreturn]] void raise() const override { throw *this; }
    [[nodiscard]] std::unique_ptr<ApiException> clone() const override;
};

} // namespace tessaro
