#pragma once

// The columns of db_messages, in table order (see record_columns.h).
#define TESSARO_DB_MESSAGE_COLUMNS(X)                                                             \
    X(localId, "local_id", qint64, RowId, 0)                                                      \
    X(serverId, "server_id", std::optional<qint64>, Nullable, {})                                 \
    X(msgId, "msg_id", std::optional<QString>, Nullable, {})                                      \
    X(clientId, "client_id", std::optional<QString>, Nullable, {})                                \
    X(status, "status", QString, Defaulted, QStringLiteral("sent"))                               \
    X(conversationId, "conversation_id", QString, Required, {})                                   \
    X(fromUserId, "from_user_id", QString, Defaulted, {})                                         \
    X(fromUserName, "from_user_name", QString, Defaulted, {})                                     \
    X(fromUserAvatar, "from_user_avatar", QString, Defaulted, {})                                 \
    X(toContactId, "to_contact_id", QString, Defaulted, {})                                       \
    X(toUser, "to_user", QString, Defaulted, {})                                                  \
    X(type, "type", QString, Defaulted, QStringLiteral("text"))                                   \
    X(content, "content", QString, Defaulted, {})                                                 \
    X(sendTime, "send_time", qint64, Defaulted, 0)                                                \
    X(atUsers, "at_users", QString, Defaulted, QStringLiteral("[]"))                              \
    X(ext, "ext", QString, Defaulted, QStringLiteral("{}"))                                       \
    X(isGroup, "is_group", qint64, Defaulted, 0)                                                  \
    X(isRead, "is_read", qint64, Defaulted, 0)                                                    \
    X(isUndo, "is_undo", qint64, Defaulted, 0)                                                    \
    X(isMobile, "is_mobile", qint64, Defaulted, 0)                                                \
    X(extra, "extra", QString, Defaulted, {})
