#pragma once

// The floor the message benchmarks measure against: raw sqlite3 inserts of
// the same rows, one prepared statement, one transaction.

#include "data/db/app_database.h"
#include "data/db/db_messages_companion.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>

namespace tessaro::bench {

inline void check(int rc, sqlite3* db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

// The floor: one prepared statement, bound and stepped per row, one transaction.
inline double rawInsert(sqlite3* db, sqlite3_stmt* insert, const QList<DbMessagesCompanion>& rows)
{
    QElapsedTimer timer;
    timer.start();
    check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
    for (const DbMessagesCompanion& m : rows) {
        int i = 0;
        auto text = [&](const QString& s) {
            const QByteArray utf8 = s.toUtf8();
            sqlite3_bind_text(insert, ++i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        };
        sqlite3_bind_int64(insert, ++i, *m.serverId.get());
        text(*m.msgId.get());
        sqlite3_bind_null(insert, ++i);
        text(m.status.get());
        text(m.conversationId.get());
        text(m.fromUserId.get());
        text(m.fromUserName.get());
        text(m.fromUserAvatar.get());
        text(m.toContactId.get());
        text(m.toUser.get());
        text(m.type.get());
        text(m.content.get());
        sqlite3_bind_int64(insert, ++i, m.sendTime.get());
        text(m.atUsers.get());
        text(m.ext.get());
        sqlite3_bind_int64(insert, ++i, m.isGroup.get());
        sqlite3_bind_int64(insert, ++i, m.isRead.get());
        sqlite3_bind_int64(insert, ++i, m.isUndo.get());
        sqlite3_bind_int64(insert, ++i, m.isMobile.get());
        text(m.extra.get());
        check(sqlite3_step(insert), db);
        sqlite3_reset(insert);
    }
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    return double(timer.nsecsElapsed()) / 1e6;
}

struct RawFloor {
    sqlite3* db = nullptr;
    sqlite3_stmt* insert = nullptr;

    // A file at path with the store's schema, indexes and settings, made by
    // hand, and the prepared insert of a whole message row.
    void open(const QString& path)
    {
        check(sqlite3_open(path.toUtf8().constData(), &db), db);
        const QString schema =
            AppDatabase::dbConversations().createSql() + u';' +
            AppDatabase::dbMessages().createSql() + u';' + AppDatabase::dbContacts().createSql() +
            u';' + AppDatabase::idxMessagesConversation() + u';' +
            AppDatabase::idxMessagesMsgId() + u';' + AppDatabase::idxMessagesServerId() + u';' +
            AppDatabase::idxMessagesClientId() + u';' + AppDatabase::idxMessagesOrder() + u';' +
            AppDatabase::idxMessagesUnconfirmed() + u';' + AppDatabase::idxMessagesUnread() +
            QStringLiteral("; PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;");
        check(sqlite3_exec(db, schema.toUtf8().constData(), nullptr, nullptr, nullptr), db);
        check(sqlite3_prepare_v2(db,
                                 "INSERT INTO db_messages (server_id, msg_id, client_id, status, "
                                 "conversation_id, from_user_id, from_user_name, from_user_avatar, "
                                 "to_contact_id, to_user, type, content, send_time, at_users, ext, "
                                 "is_group, is_read, is_undo, is_mobile, extra) VALUES "
                                 "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                                 -1, &insert, nullptr),
              db);
    }

    void close()
    {
        sqlite3_finalize(insert);
        sqlite3_close(db);
        insert = nullptr;
        db = nullptr;
    }
};

} // namespace tessaro::bench
