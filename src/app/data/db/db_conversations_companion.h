#pragma once

#include "data/db/sql_table.h"
#include "data/db/value.h"

#include <QString>
#include <optional>

namespace tessaro {

// A row of db_conversations to insert, or the columns of one to change: each column
// present with a value, or absent (its default on insert, untouched on update).
// Copy it and assign a field to replace one value.
struct DbConversationsCompanion {
    Value<QString> id;
    Value<QString> displayName;
    Value<QString> avatar;
    Value<QString> lastContent;
    Value<qint64> lastSendTime;
    Value<QString> lastType;
    Value<qint64> isGroup;
    Value<qint64> unread;
    Value<qint64> isAt;
    Value<qint64> isTop;
    Value<qint64> isNotice;
    Value<qint64> role;
    Value<qint64> depId;
    Value<qint64> isOnline;
    Value<QString> draft;
    Value<QString> extra;
    Value<qint64> updatedAt;
    // The hidden row id; never set by this application.
    Value<qint64> rowid;

    [[nodiscard]] static const SqlTable& table();
    // The present columns, in column order.
    [[nodiscard]] SqlAssignments toAssignments() const;
    // "DbConversationsCompanion(field: Value(x) or Value.absent(), ...)".
    [[nodiscard]] QString toDebugString() const;

    bool operator==(const DbConversationsCompanion&) const = default;
};

} // namespace tessaro
