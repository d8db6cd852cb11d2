#pragma once

#include "core/util/clock.h"
#include "data/db/db_conversations_companion.h"
#include "data/db/row_reading.h"
#include "data/db/sql_row.h"
#include "data/model/conversation.h"

namespace tessaro::ConversationRows {

// A row of db_conversations as a conversation. Read by column name and
// leniently: a missing column, a NULL or a value of the wrong kind gives the
// field's default (notifications on, last type "text"), and an extra text
// that is not a JSON object gives an empty map.
[[nodiscard]] Conversation fromRow(const SqlRow& row);
// fromRow of every row, in order.
[[nodiscard]] QList<Conversation> fromRows(const SqlRows& rows);

// fromRow for the rows of one result, looking the columns up once for all of
// them; a stepping row (handed over while a read steps) reads as the same
// row kept would.
class Reader {
public:
    Reader();
    [[nodiscard]] Conversation operator()(const SqlRow& row);
    [[nodiscard]] Conversation operator()(const SqlStepRow& row);

private:
    rowread::ColumnPositions columns_;
};

// Every column present, extra as its JSON text and updated_at the clock's
// now; the row id is left to the database.
[[nodiscard]] DbConversationsCompanion toCompanion(const Conversation& conversation,
                                                   const Clock& clock);

// toCompanion without the draft: the draft lives only on this device, so a
// row the server's list rewrites keeps what the user was typing.
[[nodiscard]] DbConversationsCompanion toSyncCompanion(const Conversation& conversation,
                                                       const Clock& clock);

} // namespace tessaro::ConversationRows
