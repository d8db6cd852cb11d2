/*
 * Expands the single column list of db_conversations three times, so a column added there reaches
 * the row reader, the debug text and the JSON without an edit here.
 */
#include "data/db/db_conversation.h"

#include "data/db/record_columns.h"

namespace tessaro {

DbConversation DbConversation::fromRow(const SqlRow& row)
{
    DbConversation record;
    TESSARO_DB_CONVERSATION_COLUMNS(TESSARO_READ_FIELD)
    return record;
}

QString DbConversation::toDebugString() const
{
    detail::RecordText text(u"DbConversation");
    TESSARO_DB_CONVERSATION_COLUMNS(TESSARO_DEBUG_FIELD)
    return text.finish();
}

QJsonObject DbConversation::toJson() const
{
    QJsonObject json;
    TESSARO_DB_CONVERSATION_COLUMNS(TESSARO_JSON_FIELD)
    return json;
}

} // namespace tessaro
