#pragma once

#include "data/db/sql_row.h"

#include <QJsonObject>
#include <QString>
#include <optional>

namespace tessaro {

// One row of db_contacts, one field per column in column order. New records
// start with the columns' SQL defaults.
struct DbContact {
    QString id;
    QString displayName;
    QString realName;
    QString avatar;
    qint64 isGroup = 0;
    QString indexLetter;
    QString namePy;
    QString account;
    qint64 isOnline = 0;
    qint64 role = 0;
    QString ownerId;
    QString extra;
    qint64 updatedAt = 0;

    // Reads the columns by name, so the column order of the file does not matter.
    [[nodiscard]] static DbContact fromRow(const SqlRow& row);
    // "DbContact(field: value, ...)", every field in order.
    [[nodiscard]] QString toDebugString() const;
    // One key per field name.
    [[nodiscard]] QJsonObject toJson() const;

    bool operator==(const DbContact&) const = default;
};

} // namespace tessaro
