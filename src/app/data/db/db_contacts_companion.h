#pragma once

#include "data/db/sql_table.h"
#include "data/db/value.h"

#include <QString>
#include <optional>

namespace tessaro {

// A row of db_contacts to insert, or the columns of one to change: each column
// present with a value, or absent (its default on insert, untouched on update).
// Copy it and assign a field to replace one value.
struct DbContactsCompanion {
    Value<QString> id;
    Value<QString> displayName;
    Value<QString> realName;
    Value<QString> avatar;
    Value<qint64> isGroup;
    Value<QString> indexLetter;
    Value<QString> namePy;
    Value<QString> account;
    Value<qint64> isOnline;
    Value<qint64> role;
    Value<QString> ownerId;
    Value<QString> extra;
    Value<qint64> updatedAt;
    // The hidden row id; never set by this application.
    Value<qint64> rowid;

    [[nodiscard]] static const SqlTable& table();
    // The present columns, in column order.
    [[nodiscard]] SqlAssignments toAssignments() const;
    // "DbContactsCompanion(field: Value(x) or Value.absent(), ...)".
    [[nodiscard]] QString toDebugString() const;

    bool operator==(const DbContactsCompanion&) const = default;
};

} // namespace tessaro
