/*
 * Turns a pending db_contacts write into lists the SQL layer can use, by column name or by
 * position. Both expand the shared column list and then add the row id by hand, since that list
 * does not hold it.
 */
#include "data/db/db_contacts_companion.h"

#include "data/db/app_database.h"
#include "data/db/record_columns.h"

namespace tessaro {

const SqlTable& DbContactsCompanion::table()
{
    return AppDatabase::dbContacts();
}

SqlAssignments DbContactsCompanion::toAssignments() const
{
    SqlAssignments values;
    // The leading 0 starts a sum with one term per column: 13 columns and the row id make 14.
    values.reserve(0 TESSARO_DB_CONTACT_COLUMNS(TESSARO_COUNT_COLUMN) + 1);
    TESSARO_DB_CONTACT_COLUMNS(TESSARO_ASSIGN_FIELD)
    columns::assign(values, QStringLiteral("rowid"), rowid);
    return values;
}

SqlColumnValues DbContactsCompanion::toColumnValues() const
{
    SqlColumnValues out;
    out.values.reserve(0 TESSARO_DB_CONTACT_COLUMNS(TESSARO_COUNT_COLUMN) + 1);
    int index = 0;
    TESSARO_DB_CONTACT_COLUMNS(TESSARO_COLLECT_FIELD)
    columns::collect(out, index, rowid); // after the last column
    return out;
}

QString DbContactsCompanion::toDebugString() const
{
    detail::RecordText text(u"DbContactsCompanion");
    TESSARO_DB_CONTACT_COLUMNS(TESSARO_DEBUG_FIELD)
    text.add(u"rowid", rowid);
    return text.finish();
}

} // namespace tessaro
