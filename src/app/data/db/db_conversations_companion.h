#pragma once

#include "data/db/db_conversation_columns.h"
#include "data/db/record_fields.h"
#include "data/db/sql_table.h"
#include "data/db/value.h"

#include <QString>
#include <optional>

namespace tessaro {

// A row of db_conversations to insert, or the columns of one to change: each column
// present with a value, or absent (its default on insert, untouched on update).
// Copy it and assign a field to replace one value.
struct DbConversationsCompanion {
    TESSARO_DB_CONVERSATION_COLUMNS(TESSARO_COMPANION_FIELD)
    // The hidden row id; never set by this application.
    Value<qint64> rowid;

    [[nodiscard]] static const SqlTable& table();
    // The present columns, in column order.
    [[nodiscard]] SqlAssignments toAssignments() const;
    // The same placed by column position, for a write.
    [[nodiscard]] SqlColumnValues toColumnValues() const;
    // "DbConversationsCompanion(field: Value(x) or Value.absent(), ...)".
    [[nodiscard]] QString toDebugString() const;

    bool operator==(const DbConversationsCompanion&) const = default;
};

} // namespace tessaro
