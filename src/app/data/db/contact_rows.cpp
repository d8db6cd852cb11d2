/*
 * Converts between rows of the contact table and Contact values. For reading, a list of column
 * names is resolved against the row and the fields are then picked by index, so the names and the
 * indexes must stay in step. For writing, the fields are copied one by one and the row is stamped
 * with the clock's time.
 */
#include "data/db/contact_rows.h"

#include "data/db/row_reading.h"
#include "data/model/model_json.h"

namespace tessaro::ContactRows {

namespace {

// A name's place here is its index in read(): "is_group" is fifth and read as at[4]. A name put in
// the middle shifts all later indexes; one added at the end becomes at[12].
rowread::ColumnPositions positions()
{
    return {"id",      "display_name", "real_name", "avatar", "is_group", "index_letter",
            "name_py", "account",      "is_online", "role",   "owner_id", "extra"};
}

Contact read(const SqlRow& row, rowread::ColumnPositions& columns)
{
    using namespace rowread;
    const QList<int>& at = columns.in(row);
    Contact c;
    c.id = text(row, at[0]);
    c.displayName = text(row, at[1]);
    c.realName = text(row, at[2]);
    c.avatar = text(row, at[3]);
    c.isGroup = integer(row, at[4]);
    c.indexLetter = text(row, at[5]);
    c.namePy = text(row, at[6]);
    c.account = text(row, at[7]);
    c.isOnline = integer(row, at[8]);
    c.role = integer(row, at[9]);
    c.ownerId = text(row, at[10]);
    c.extra = jsonMap(row, at[11]);
    return c;
}

} // namespace

Contact fromRow(const SqlRow& row)
{
    rowread::ColumnPositions columns = positions();
    return read(row, columns);
}

QList<Contact> fromRows(const SqlRows& rows)
{
    rowread::ColumnPositions columns = positions();
    QList<Contact> contacts;
    contacts.reserve(rows.size());
    for (const SqlRow& row : rows)
        contacts.append(read(row, columns));
    return contacts;
}

DbContactsCompanion toCompanion(const Contact& c, const Clock& clock)
{
    DbContactsCompanion row;
    row.id = c.id;
    row.displayName = c.displayName;
    row.realName = c.realName;
    row.avatar = c.avatar;
    row.isGroup = c.isGroup;
    row.indexLetter = c.indexLetter;
    row.namePy = c.namePy;
    row.account = c.account;
    row.isOnline = c.isOnline;
    row.role = c.role;
    row.ownerId = c.ownerId;
    row.extra = jsonText(c.extra);
    // read() does not load this column, so a contact that is read and written back gets a new
    // time.
    row.updatedAt = clock.nowMs();
    return row;
}

} // namespace tessaro::ContactRows
