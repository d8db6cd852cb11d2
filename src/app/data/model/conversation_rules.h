#pragma once

#include "core/i18n/translate.h"
#include "data/model/conversation.h"
#include "data/model/message.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tessaro {

// The figures behind the unread badges.
struct Totals {
    // Unread messages of conversations that alert and still show a preview.
    qint64 unread = 0;
    // Unread mentions of the user, muted conversations included.
    qint64 at = 0;
    // Conversations that alert and have something unread, in input order.
    QStringList ids;

    bool operator==(const Totals&) const = default;
};

// A conversation as it must be stored after an incoming message.
struct ConversationApplyResult {
    Conversation conversation;

    bool operator==(const ConversationApplyResult&) const = default;
};

// Rules over conversations that every list, badge and repository shares. They
// read neither the store, the network nor the clock, and never change their
// arguments.
namespace ConversationRules {

// Conversations with a known last time first, newest first; the rest (and
// equal times) keep their input order.
[[nodiscard]] QList<Conversation> sorted(const QList<Conversation>& conversations);

// sorted(), with the pinned conversations lifted above the others.
[[nodiscard]] QList<Conversation> topFirst(const QList<Conversation>& conversations);

// The badge figures over the conversations that are shown. Unread counts
// from the conversations with alerts on whose list preview is not empty: a
// muted one and one whose preview was cleared add nothing, while a card or a
// picture, whose preview is its kind, counts without any text.
[[nodiscard]] Totals totals(const QList<Conversation>& conversations);

// The title of a conversation: the system notices and the favourites have
// fixed titles, the others their name, else their id.
[[nodiscard]] QString displayNameOf(const Conversation& conversation, const Translate& translate);

// The bracketed one-line label of a message kind ("[Image]"). callVideo only
// matters for call records: absent gives the general call label.
[[nodiscard]] QString preview(const Translate& translate, const QString& messageType,
                              std::optional<bool> callVideo = std::nullopt);

// The preview line of a conversation tile: the stored text for the kinds whose
// text is readable as it stands, the recall line for a recalled last
// message, the kind's label otherwise.
[[nodiscard]] QString previewOf(const Conversation& conversation, const Translate& translate);

// The conversation after message arrived: a new one when none is stored,
// otherwise the stored one with its last message, unread count and mention
// count brought up to date. Pin, mute, role, draft and extra stay.
[[nodiscard]] ConversationApplyResult applyIncoming(const std::optional<Conversation>& stored,
                                                    const Message& message, const QString& userId);

} // namespace ConversationRules

} // namespace tessaro
