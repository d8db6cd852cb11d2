#pragma once

#include "core/i18n/translate.h"
#include "data/model/message_list_change.h"
#include "domain/chat/chat_items.h"
#include "features/chat/chat_items_model.h"

#include <QList>
#include <functional>
#include <optional>

namespace tessaro {

class Clock;

// One step of a patch of the chat's rows: the rows [first, first + removed)
// of the list as the steps before it left it give way to inserted.
struct ChatRowSplice {
    int first = 0;
    int removed = 0;
    QList<ChatRow> inserted;

    bool operator==(const ChatRowSplice&) const = default;
};

// Builds one row as the whole build does: the item, and the key of its
// message (for a divider, of the message it is drawn above).
using ChatRowMaker = std::function<ChatRow(const ChatItem& item, const QString& messageKey)>;

// The steps that turn rows, the whole build of before (oldest first, with
// olderBefore saying whether older history followed it), into the whole
// build of after under change. A message's rows (its row and the divider
// above it) depend on it and on the message just older than it only, so
// only the rows of inserted and updated messages and of those right after a
// change are made again (by make); every other row is kept as it is.
// Nothing when the patch cannot be shown equal to a whole build: a reload,
// a change that does not lead from before to after, or rows that are not
// before's (other messages, or dividers where before has none). Rows whose
// content moves with the clock (a recall window) are the caller's to keep
// current.
[[nodiscard]] std::optional<QList<ChatRowSplice>>
patchChatRows(const QList<ChatRow>& rows, const QList<Message>& before, bool olderBefore,
              const QList<Message>& after, bool olderAfter, const MessageListChange& change,
              const Translate& translate, const Clock& clock, const ChatRowMaker& make);

// The same steps, the rows trusted to be the whole build of the list the
// change started from: only the rows of the messages the change touches
// (and of those right after them) are looked at, each found from the
// nearer end of the rows, so that a page at the old end or a message at
// the new one costs the same however long the list is. Nothing when the
// change cannot lead from rows of that many messages to after.
[[nodiscard]] std::optional<QList<ChatRowSplice>>
patchChatRowsByChange(const QList<ChatRow>& rows, bool olderBefore, const QList<Message>& after,
                      bool olderAfter, const MessageListChange& change, const Translate& translate,
                      const Clock& clock, const ChatRowMaker& make);

} // namespace tessaro
