#pragma once

#include "core/i18n/translate.h"
#include "core/notify/message_notification.h"
#include "core/notify/push_data.h"
#include "data/model/conversation.h"
#include "data/model/message.h"

#include <QString>
#include <optional>

namespace tessaro {

// The notification of a stored incoming message: none for the user's own
// message or a muted conversation, or when no title can be found. The title
// is the conversation's name, else the sender's, else (system notices) the
// system notices' title.
[[nodiscard]] std::optional<MessageNotification>
messageNotificationOf(const std::optional<Conversation>& conversation, const Message& message,
                      const QString& myUserId, const Translate& translate);

// The one-line body of a message's notification: readable kinds as their
// plain text, others as the kind's bracketed label; in a group the sender's
// name leads ("Ann: hello"), except before the label of an empty message.
[[nodiscard]] QString notificationBodyOf(const Message& message, const Translate& translate);

// The notification of a message push. "payload" is one message in the
// server's shape as JSON text; "contact_id", "title" and "content" stand in
// for what it lacks. None for the user's own message or without a
// conversation or a title.
[[nodiscard]] std::optional<MessageNotification>
messageNotificationFromPush(const PushData& data, const QString& myUserId,
                            const Translate& translate);

} // namespace tessaro
