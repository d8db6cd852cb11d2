#pragma once

// The columns of db_contacts, in table order (see record_columns.h).
#define TESSARO_DB_CONTACT_COLUMNS(X)                                                             \
    X(id, "id", QString, Required, {})                                                            \
    X(displayName, "display_name", QString, Defaulted, {})                                        \
    X(realName, "real_name", QString, Defaulted, {})                                              \
    X(avatar, "avatar", QString, Defaulted, {})                                                   \
    X(isGroup, "is_group", qint64, Defaulted, 0)                                                  \
    X(indexLetter, "index_letter", QString, Defaulted, {})                                        \
    X(namePy, "name_py", QString, Defaulted, {})                                                  \
    X(account, "account", QString, Defaulted, {})                                                 \
    X(isOnline, "is_online", qint64, Defaulted, 0)                                                \
    X(role, "role", qint64, Defaulted, 0)                                                         \
    X(ownerId, "owner_id", QString, Defaulted, {})                                                \
    X(extra, "extra", QString, Defaulted, {})                                                     \
    X(updatedAt, "updated_at", qint64, Defaulted, 0)
