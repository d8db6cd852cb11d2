#pragma once

#include "core/util/clock.h"
#include "data/db/db_contacts_companion.h"
#include "data/db/sql_row.h"
#include "data/model/contact.h"

namespace tessaro::ContactRows {

// A row of db_contacts as a contact. Read by column name and leniently: a
// missing column, a NULL or a value of the wrong kind gives the field's
// default, and an extra text that is not a JSON object gives an empty map.
[[nodiscard]] Contact fromRow(const SqlRow& row);
// fromRow of every row, in order.
[[nodiscard]] QList<Contact> fromRows(const SqlRows& rows);

// Every column present, extra as its JSON text and updated_at the clock's
// now; the row id is left to the database.
[[nodiscard]] DbContactsCompanion toCompanion(const Contact& contact, const Clock& clock);

} // namespace tessaro::ContactRows
