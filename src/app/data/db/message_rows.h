#pragma once

#include "data/db/db_message.h"
#include "data/db/db_messages_companion.h"
#include "data/model/message.h"

namespace tessaro {

// The two directions between a Message and a row of db_messages.

// Every column into the field of the same meaning. A damaged row never
// stops a read: JSON texts that are empty, malformed or of another kind read
// as an empty list or map, an empty msg_id or client_id as none, and a status
// other than "going" or "failed" as "sent". The message has no server keys.
[[nodiscard]] Message messageFromRow(const DbMessage& row);

// The message as its row reads back once written with localId, by the same
// rules, without encoding and decoding its lists and maps again.
[[nodiscard]] Message messageAsStored(const Message& message, qint64 localId);

// Every column present, for an insert or a whole-row update: local_id only
// when the message has a local id (so an insert takes a fresh one), the three
// server-side ids NULL when absent or empty (an empty msg_id would clash in
// the unique index), at_users, ext and extra as compact JSON texts. An empty
// conversation id is left absent, so the insert is refused before any SQL
// runs instead of storing a message that belongs to no conversation.
[[nodiscard]] DbMessagesCompanion messageToCompanion(const Message& message);

} // namespace tessaro
