#pragma once

#include "core/model/chat_info.h"
#include "data/model/conversation.h"
#include "data/model/message.h"

#include <QList>
#include <QString>

namespace tessaro {

// The entries of a message's context menu.
enum class MessageAction { Undo, Copy, SaveEmoji, Forward, Quote, Delete };

// The actions a message offers, in menu order: recall (see canUndo), copy,
// save sticker, forward, quote, delete. Only the sender may delete, and only
// while the server allows deleting. role is the user's role in the
// conversation (1 owner, 2 manager).
[[nodiscard]] QList<MessageAction> availableActions(bool deleteAllowed, bool groupConversation,
                                                    const Message& message, const QString& userId,
                                                    qint64 nowMs, qint64 recallWindowSeconds,
                                                    qint64 role);

// availableActions() with the inputs the chat screen takes from the server's
// chat block (dbDelMsg, redoTime) and from the conversation (group flag,
// role).
[[nodiscard]] QList<MessageAction> availableActions(const ChatInfo& chatInfo,
                                                    const Conversation& conversation,
                                                    const Message& message, const QString& userId,
                                                    qint64 nowMs);

// Whether the message may be recalled: never a call record or a message
// already recalled; the user's own message within the recall window; any
// message of a group to its owner and managers.
[[nodiscard]] bool canUndo(bool groupConversation, const Message& message, const QString& userId,
                           qint64 nowMs, qint64 recallWindowSeconds, qint64 role);

// Whether a recalled message may be put back into the input bar: the user's
// own non-empty text, recalled within the recall window.
[[nodiscard]] bool canReedit(const Message& message, const QString& userId, qint64 nowMs,
                             qint64 recallWindowSeconds);

// The clipboard text: a text message as one plain line with its emoji, any
// other message as stored (the address of a picture, video or file).
[[nodiscard]] QString copyText(const Message& message);

// The translation key shown for a message kind that has no bubble of its own.
[[nodiscard]] QString unsupportedKeyOf(const QString& messageType);

} // namespace tessaro
