#pragma once

#include "data/db/db_message_columns.h"
#include "data/db/record_fields.h"
#include "data/db/sql_row.h"

#include <QJsonObject>
#include <QString>
#include <optional>

namespace tessaro {

// One row of db_messages, one field per column in column order. New records
// start with the columns' SQL defaults.
struct DbMessage {
    TESSARO_DB_MESSAGE_COLUMNS(TESSARO_RECORD_FIELD)

    // Reads the columns by name, so the column order of the file does not matter.
    [[nodiscard]] static DbMessage fromRow(const SqlRow& row);
    // "DbMessage(field: value, ...)", every field in order.
    [[nodiscard]] QString toDebugString() const;
    // One key per field name.
    [[nodiscard]] QJsonObject toJson() const;

    bool operator==(const DbMessage&) const = default;
};

} // namespace tessaro
