#pragma once

// The floor the message benchmarks measure against: raw sqlite3 inserts of
// the same rows, one prepared statement, one transaction.

#include "data/db/db_messages_companion.h"

#include <QElapsedTimer>
#include <QList>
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

} // namespace tessaro::bench
