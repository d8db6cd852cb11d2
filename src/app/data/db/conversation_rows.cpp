/*
 * Converts between table rows and Conversation in both directions. Reading goes through one
 * template for kept and stepping rows, with the column positions held in a Reader that fromRows
 * shares across the whole result. Writing fills a companion stamped with the clock's current time;
 * the full form is the sync form plus the draft.
 */
#include "data/db/conversation_rows.h"

#include "data/db/row_reading.h"
#include "data/model/model_json.h"

namespace tessaro::ConversationRows {

namespace {

rowread::ColumnPositions positions()
{
    // The order is a contract with read, which takes columns by index: at[0] is id, at[15] is
    // extra. A name added in the middle shifts every index after it.
    return {"id",       "display_name", "avatar", "last_content", "last_send_time", "last_type",
            "is_group", "unread",       "is_at",  "is_top",       "is_notice",      "role",
            "dep_id",   "is_online",    "draft",  "extra"};
}

// Row is a kept SqlRow or a stepping SqlStepRow: the readers read both alike.
template <typename Row> Conversation read(const Row& row, rowread::ColumnPositions& columns)
{
    using namespace rowread;
    const QList<int>& at = columns.in(row);
    Conversation c;
    c.id = text(row, at[0]);
    c.displayName = text(row, at[1]);
    c.avatar = text(row, at[2]);
    c.lastContent = text(row, at[3]);
    c.lastSendTime = integer(row, at[4]);
    c.lastType = text(row, at[5], Conversation::defaultLastType);
    c.isGroup = integer(row, at[6]);
    c.unread = integer(row, at[7]);
    c.isAt = integer(row, at[8]);
    c.isTop = integer(row, at[9]);
    // Passes 1 as its fallback, where the other integers name none.
    c.isNotice = integer(row, at[10], 1);
    c.role = integer(row, at[11]);
    c.depId = integer(row, at[12]);
    c.isOnline = integer(row, at[13]);
    c.draft = text(row, at[14]);
    c.extra = jsonMap(row, at[15]);
    return c;
}

} // namespace

Conversation fromRow(const SqlRow& row)
{
    return Reader()(row);
}

QList<Conversation> fromRows(const SqlRows& rows)
{
    Reader reader;
    QList<Conversation> conversations;
    conversations.reserve(rows.size());
    for (const SqlRow& row : rows)
        conversations.append(reader(row));
    return conversations;
}

Reader::Reader() : columns_(positions()) {}

Conversation Reader::operator()(const SqlRow& row)
{
    return read(row, columns_);
}

Conversation Reader::operator()(const SqlStepRow& row)
{
    return read(row, columns_);
}

DbConversationsCompanion toCompanion(const Conversation& c, const Clock& clock)
{
    DbConversationsCompanion row = toSyncCompanion(c, clock);
    row.draft = c.draft;
    return row;
}

DbConversationsCompanion toSyncCompanion(const Conversation& c, const Clock& clock)
{
    // The draft stays absent from this companion, so writing a server list leaves the stored one
    // alone; toCompanion adds it.
    DbConversationsCompanion row;
    row.id = c.id;
    row.displayName = c.displayName;
    row.avatar = c.avatar;
    row.lastContent = c.lastContent;
    row.lastSendTime = c.lastSendTime;
    row.lastType = c.lastType;
    row.isGroup = c.isGroup;
    row.unread = c.unread;
    row.isAt = c.isAt;
    row.isTop = c.isTop;
    row.isNotice = c.isNotice;
    row.role = c.role;
    row.depId = c.depId;
    row.isOnline = c.isOnline;
    // Stored as JSON text, which read turns back into a map through jsonMap.
    row.extra = jsonText(c.extra);
    row.updatedAt = clock.nowMs();
    return row;
}

} // namespace tessaro::ConversationRows
