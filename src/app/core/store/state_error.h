#pragma once

#include <QString>

#include <stdexcept>

namespace tessaro {

// A store or service used before the start-up step that opens it. The text
// names the missing step and is shown as is.
class StateError : public std::logic_error {
public:
    explicit StateError(const QString& message)
        : std::logic_error(message.toStdString()), message_(message)
    {}
    [[nodiscard]] const QString& message() const { return message_; }

private:
    QString message_;
};

} // namespace tessaro
