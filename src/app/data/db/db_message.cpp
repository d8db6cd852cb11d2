/*
 * Expands the single column list of db_messages three times, so the row reader, the debug text and
 * the JSON agree on the fields and their order.
 */
#include "data/db/db_message.h"

#include "data/db/record_columns.h"

namespace tessaro {

DbMessage DbMessage::fromRow(const SqlRow& row)
{
    DbMessage record;
    TESSARO_DB_MESSAGE_COLUMNS(TESSARO_READ_FIELD)
    return record;
}

QString DbMessage::toDebugString() const
{
    detail::RecordText text(u"DbMessage");
    TESSARO_DB_MESSAGE_COLUMNS(TESSARO_DEBUG_FIELD)
    return text.finish();
}

QJsonObject DbMessage::toJson() const
{
    QJsonObject json;
    TESSARO_DB_MESSAGE_COLUMNS(TESSARO_JSON_FIELD)
    return json;
}

} // namespace tessaro
