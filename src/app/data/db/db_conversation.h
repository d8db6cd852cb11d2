#pragma once

#include "data/db/sql_row.h"

#include <QJsonObject>
#include <QString>
#include <optional>

namespace tessaro {

// One row of db_conversations, one field per column in column order. New records
// start with the columns' SQL defaults.
struct DbConversation {
    QString id;
    QString displayName;
    QString avatar;
    QString lastContent;
    qint64 lastSendTime = 0;
    QString lastType = QStringLiteral("text");
    qint64 isGroup = 0;
    qint64 unread = 0;
    qint64 isAt = 0;
    qint64 isTop = 0;
    qint64 isNotice = 1;
    qint64 role = 0;
    qint64 depId = 0;
    qint64 isOnline = 0;
    QString draft;
    QString extra;
    qint64 updatedAt = 0;

    // Reads the columns by name, so the column order of the file does not matter.
    [[nodiscard]] static DbConversation fromRow(const SqlRow& row);
    // "DbConversation(field: value, ...)", every field in order.
    [[nodiscard]] QString toDebugString() const;
    // One key per field name.
    [[nodiscard]] QJsonObject toJson() const;

    bool operator==(const DbConversation&) const = default;
};

} // namespace tessaro
