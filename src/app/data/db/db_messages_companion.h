#pragma once

#include "data/db/sql_table.h"
#include "data/db/value.h"

#include <QString>
#include <optional>

namespace tessaro {

// A row of db_messages to insert, or the columns of one to change: each column
// present with a value, or absent (its default on insert, untouched on update).
// Copy it and assign a field to replace one value.
struct DbMessagesCompanion {
    Value<qint64> localId;
    Value<std::optional<qint64>> serverId;
    Value<std::optional<QString>> msgId;
    Value<std::optional<QString>> clientId;
    Value<QString> status;
    Value<QString> conversationId;
    Value<QString> fromUserId;
    Value<QString> fromUserName;
    Value<QString> fromUserAvatar;
    Value<QString> toContactId;
    Value<QString> toUser;
    Value<QString> type;
    Value<QString> content;
    Value<qint64> sendTime;
    Value<QString> atUsers;
    Value<QString> ext;
    Value<qint64> isGroup;
    Value<qint64> isRead;
    Value<qint64> isUndo;
    Value<qint64> isMobile;
    Value<QString> extra;

    [[nodiscard]] static const SqlTable& table();
    // The present columns, in column order.
    [[nodiscard]] SqlAssignments toAssignments() const;
    // "DbMessagesCompanion(field: Value(x) or Value.absent(), ...)".
    [[nodiscard]] QString toDebugString() const;

    bool operator==(const DbMessagesCompanion&) const = default;
};

} // namespace tessaro
