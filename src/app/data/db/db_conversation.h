#pragma once

#include "data/db/db_conversation_columns.h"
#include "data/db/record_fields.h"
#include "data/db/sql_row.h"

#include <QJsonObject>
#include <QString>
#include <optional>

namespace tessaro {

// One row of db_conversations, one field per column in column order. New records
// start with the columns' SQL defaults.
struct DbConversation {
    TESSARO_DB_CONVERSATION_COLUMNS(TESSARO_RECORD_FIELD)

    // Reads the columns by name, so the column order of the file does not matter.
    [[nodiscard]] static DbConversation fromRow(const SqlRow& row);
    // "DbConversation(field: value, ...)", every field in order.
    [[nodiscard]] QString toDebugString() const;
    // One key per field name.
    [[nodiscard]] QJsonObject toJson() const;

    bool operator==(const DbConversation&) const = default;
};

} // namespace tessaro
