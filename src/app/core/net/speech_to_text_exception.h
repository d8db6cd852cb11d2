#pragma once

#include <QString>
#include <optional>
#include <stdexcept>

namespace tessaro {

// The one way speech to text fails: what went wrong, and the HTTP status and
// reply body when the service answered at all.
class SpeechToTextException : public std::runtime_error {
public:
    explicit SpeechToTextException(QString message, std::optional<int> statusCode = std::nullopt,
                                   std::optional<QString> body = std::nullopt);

    [[nodiscard]] const QString& message() const { return message_; }
    [[nodiscard]] std::optional<int> statusCode() const { return statusCode_; }
    // The reply body as text, at most 300 characters and "…".
    [[nodiscard]] const std::optional<QString>& body() const { return body_; }

    // "SpeechToTextException: <message>", then " (HTTP <status>)" with a status.
    [[nodiscard]] QString toString() const;

private:
    QString message_;
    std::optional<int> statusCode_;
    std::optional<QString> body_;
};

} // namespace tessaro
