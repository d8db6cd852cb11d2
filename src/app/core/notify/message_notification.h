#pragma once

#include <QString>

namespace tessaro {

// What a new-message notification shows and where a tap on it leads.
struct MessageNotification {
    // The conversation a tap opens.
    QString conversationId;
    // The conversation's or the sender's name.
    QString title;
    // The message on one line.
    QString body;

    // "MessageNotification(<conversation id>, <title>, <body>)"
    [[nodiscard]] QString toString() const
    {
        return QStringLiteral("MessageNotification(") + conversationId + QStringLiteral(", ") +
               title + QStringLiteral(", ") + body + QStringLiteral(")");
    }

    bool operator==(const MessageNotification&) const = default;
};

} // namespace tessaro
