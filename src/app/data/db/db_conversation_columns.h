#pragma once

// The columns of db_conversations, in table order (see record_columns.h).
#define TESSARO_DB_CONVERSATION_COLUMNS(X)                                                        \
    X(id, "id", QString, Required, {})                                                            \
    X(displayName, "display_name", QString, Defaulted, {})                                        \
    X(avatar, "avatar", QString, Defaulted, {})                                                   \
    X(lastContent, "last_content", QString, Defaulted, {})                                        \
    X(lastSendTime, "last_send_time", qint64, Defaulted, 0)                                       \
    X(lastType, "last_type", QString, Defaulted, QStringLiteral("text"))                          \
    X(isGroup, "is_group", qint64, Defaulted, 0)                                                  \
    X(unread, "unread", qint64, Defaulted, 0)                                                     \
    X(isAt, "is_at", qint64, Defaulted, 0)                                                        \
    X(isTop, "is_top", qint64, Defaulted, 0)                                                      \
    X(isNotice, "is_notice", qint64, Defaulted, 1)                                                \
    X(role, "role", qint64, Defaulted, 0)                                                         \
    X(depId, "dep_id", qint64, Defaulted, 0)                                                      \
    X(isOnline, "is_online", qint64, Defaulted, 0)                                                \
    X(draft, "draft", QString, Defaulted, {})                                                     \
    X(extra, "extra", QString, Defaulted, {})                                                     \
    X(updatedAt, "updated_at", qint64, Defaulted, 0)
