/*
 * Turns a pending db_conversations write into assignments by name or values by position, both
 * expanded from the column list that also declares the struct's fields. The row id stands outside
 * that list and is added by hand each time.
 */
#include "data/db/db_conversations_companion.h"

#include "data/db/app_database.h"
#include "data/db/record_columns.h"

namespace tessaro {

const SqlTable& DbConversationsCompanion::table()
{
    return AppDatabase::dbConversations();
}

SqlAssignments DbConversationsCompanion::toAssignments() const
{
    SqlAssignments values;
    values.reserve(0 TESSARO_DB_CONVERSATION_COLUMNS(TESSARO_COUNT_COLUMN) + 1);
    TESSARO_DB_CONVERSATION_COLUMNS(TESSARO_ASSIGN_FIELD)
    columns::assign(values, QStringLiteral("rowid"), rowid);
    return values;
}

SqlColumnValues DbConversationsCompanion::toColumnValues() const
{
    SqlColumnValues out;
    out.values.reserve(0 TESSARO_DB_CONVERSATION_COLUMNS(TESSARO_COUNT_COLUMN) + 1);
    // One running index is passed through the whole expansion, so the order of the column list
    // decides each value's position.
    int index = 0;
    TESSARO_DB_CONVERSATION_COLUMNS(TESSARO_COLLECT_FIELD)
    columns::collect(out, index, rowid); // after the last column
    return out;
}

QString DbConversationsCompanion::toDebugString() const
{
    detail::RecordText text(u"DbConversationsCompanion");
    TESSARO_DB_CONVERSATION_COLUMNS(TESSARO_DEBUG_FIELD)
    text.add(u"rowid", rowid);
    return text.finish();
}

} // namespace tessaro
