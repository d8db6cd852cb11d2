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

QString DbConversationsCompanion::toDebugString() const
{
    detail::RecordText text(u"DbConversationsCompanion");
    TESSARO_DB_CONVERSATION_COLUMNS(TESSARO_DEBUG_FIELD)
    text.add(u"rowid", rowid);
    return text.finish();
}

} // namespace tessaro
