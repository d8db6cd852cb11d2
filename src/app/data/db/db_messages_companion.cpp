/*
 * Turns a pending db_messages write into assignments by name or values by position, expanded from
 * the shared column list. No row id is added after the columns, because local_id is in the list
 * itself, marked RowId.
 */
#include "data/db/db_messages_companion.h"

#include "data/db/app_database.h"
#include "data/db/record_columns.h"

namespace tessaro {

const SqlTable& DbMessagesCompanion::table()
{
    return AppDatabase::dbMessages();
}

SqlAssignments DbMessagesCompanion::toAssignments() const
{
    SqlAssignments values;
    values.reserve(0 TESSARO_DB_MESSAGE_COLUMNS(TESSARO_COUNT_COLUMN));
    TESSARO_DB_MESSAGE_COLUMNS(TESSARO_ASSIGN_FIELD)
    return values;
}

SqlColumnValues DbMessagesCompanion::toColumnValues() const
{
    SqlColumnValues out;
    out.values.reserve(0 TESSARO_DB_MESSAGE_COLUMNS(TESSARO_COUNT_COLUMN));
    // Carried from column to column by the expansion, so positions follow the list's order.
    int index = 0;
    TESSARO_DB_MESSAGE_COLUMNS(TESSARO_COLLECT_FIELD)
    return out;
}

QString DbMessagesCompanion::toDebugString() const
{
    detail::RecordText text(u"DbMessagesCompanion");
    TESSARO_DB_MESSAGE_COLUMNS(TESSARO_DEBUG_FIELD)
    return text.finish();
}

} // namespace tessaro
