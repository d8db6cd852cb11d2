#pragma once

#include "data/db/sql_row.h"

#include <QJsonObject>
#include <QString>
#include <optional>

namespace tessaro {

// One row of db_messages, one field per column in column order. New records
// start with the columns' SQL defaults.
struct DbMessage {
    qint64 localId = 0;
    std::optional<qint64> serverId;
    std::optional<QString> msgId;
    std::optional<QString> clientId;
    QString status = QStringLiteral("sent");
    QString conversationId;
    QString fromUserId;
    QString fromUserName;
    QString fromUserAvatar;
    QString toContactId;
    QString toUser;
    QString type = QStringLiteral("text");
    QString content;
    qint64 sendTime = 0;
    QString atUsers = QStringLiteral("[]");
    QString ext = QStringLiteral("{}");
    qint64 isGroup = 0;
    qint64 isRead = 0;
    qint64 isUndo = 0;
    qint64 isMobile = 0;
    QString extra;

    // Reads the columns by name, so the column order of the file does not matter.
    [[nodiscard]] static DbMessage fromRow(const SqlRow& row);
    // "DbMessage(field: value, ...)", every field in order.
    [[nodiscard]] QString toDebugString() const;
    // One key per field name.
    [[nodiscard]] QJsonObject toJson() const;

    bool operator==(const DbMessage&) const = default;
};

} // namespace tessaro
