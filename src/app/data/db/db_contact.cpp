/*
 * Expands the single column list of db_contacts three times, so reading a row, printing it and
 * writing it as JSON cover the same fields in the same order.
 */
#include "data/db/db_contact.h"

#include "data/db/record_columns.h"

namespace tessaro {

DbContact DbContact::fromRow(const SqlRow& row)
{
    DbContact record;
    TESSARO_DB_CONTACT_COLUMNS(TESSARO_READ_FIELD)
    return record;
}

QString DbContact::toDebugString() const
{
    detail::RecordText text(u"DbContact");
    TESSARO_DB_CONTACT_COLUMNS(TESSARO_DEBUG_FIELD)
    return text.finish();
}

QJsonObject DbContact::toJson() const
{
    QJsonObject json;
    TESSARO_DB_CONTACT_COLUMNS(TESSARO_JSON_FIELD)
    return json;
}

} // namespace tessaro
