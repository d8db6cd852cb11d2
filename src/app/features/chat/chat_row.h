#pragma once

#include "core/i18n/translate.h"
#include "data/model/message.h"

#include <QList>
#include <QString>

namespace tessaro {

class Clock;

// A link inside a message's shown text: its place (UTF-16 units) and the
// address that opens when it is tapped.
struct MessageTextLink {
    int start = 0;
    int length = 0;
    QString url;

    bool operator==(const MessageTextLink&) const = default;
};

// The text a text bubble shows: the content made plain, emoji tokens turned
// into their characters (never part of a link), and the links found in the
// pieces between them. Drawn as plain text; only the link ranges are
// coloured.
struct MessageText {
    QString text;
    QList<MessageTextLink> links;

    bool operator==(const MessageText&) const = default;
};

[[nodiscard]] MessageText messageTextOf(const QString& content);

// The mark beside one's own message: nothing once sent, a spinner while it
// goes, the red resend mark when it failed.
enum class BubbleStatus { None = 0, Going = 1, Failed = 2 };

[[nodiscard]] BubbleStatus bubbleStatusOf(const Message& message, bool mine);

// The sender's role as the message carries it ("role" in extra, else in
// ext); 3 (no tag) when missing or not a number. 1 owner, other values below
// 3 manager.
[[nodiscard]] qint64 senderRoleOf(const Message& message);

// The kind of a row's content.
enum class BubbleKind {
    Text = 0,
    // A recalled message or an event: the centred grey line.
    System = 1,
    // A kind this screen has a view for elsewhere (picture, card, ...): its
    // name in a plain box until that view lands.
    Media = 2,
    // A kind the client does not know.
    Unsupported = 3,
};

[[nodiscard]] BubbleKind bubbleKindOf(const Message& message);

// The text of the system line: an event's plain text; for a recall one's own
// "message.undoMsged", someone else's the server's notice when there is one.
[[nodiscard]] QString systemTextOf(const Message& message, bool mine, const Translate& t);

// The one-line quote under a text message; empty for other kinds.
[[nodiscard]] QString quoteTextOf(const Message& message);

// The text of a content box without a view of its own.
[[nodiscard]] QString placeholderTextOf(const Message& message, const Translate& t);

// Text, voice and call records carry the bubble's tail.
[[nodiscard]] bool hasTail(const QString& type);

} // namespace tessaro
