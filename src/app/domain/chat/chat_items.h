#pragma once

#include "core/i18n/translate.h"
#include "data/model/message.h"

#include <QList>
#include <QString>
#include <optional>
#include <variant>

namespace tessaro {

class Clock;

// A message row of the chat list.
struct ChatMessageItem {
    Message message;

    bool operator==(const ChatMessageItem&) const = default;
};

// A time separator of the chat list.
struct ChatTimeItem {
    QString label;

    bool operator==(const ChatTimeItem&) const = default;
};

using ChatItem = std::variant<ChatMessageItem, ChatTimeItem>;

// The rows of the chat list, newest first (the list grows upwards), from the
// shown messages oldest first. A separator stands above the first message
// after a pause of more than three minutes, labelled with that message's time,
// and above the oldest message once no older history can follow. Labels are
// hoursTimeFormat() in the clock's zone.
[[nodiscard]] QList<ChatItem> buildChatItems(const QList<Message>& messagesOldestFirst,
                                             bool olderHistoryFollows, const Translate& translate,
                                             const Clock& clock);

// Whether a separator is drawn above the message at index.
[[nodiscard]] bool chatDividerShown(const QList<Message>& messagesOldestFirst, qsizetype index,
                                    bool olderHistoryFollows);
// The separator drawn above the message at index (in the list as the screen
// draws it: right after the message's row, newest first), if any. A message's
// rows depend on it and on the message just older than it alone.
[[nodiscard]] std::optional<ChatTimeItem> chatDividerOf(const QList<Message>& messagesOldestFirst,
                                                           qsizetype index, bool olderHistoryFollows,
                                                           const Translate& translate,
                                                           const Clock& clock);

} // namespace tessaro
