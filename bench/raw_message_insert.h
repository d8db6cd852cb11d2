#pragma once

// The floor the message benchmarks measure against: raw sqlite3 inserts of
// the same rows, one prepared statement, one transaction (raw_sqlite.h says
// how little it does).

#include "data/db/db_messages_companion.h"
#include "raw_sqlite.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>

namespace tessaro::bench {

struct RawFloor {
    sqlite3* db = nullptr;
    sqlite3_stmt* insert = nullptr;
    TextBinder texts;

    // A file at path with the store's schema, indexes and settings, made by
    // hand, and the prepared insert of a whole message row.
    void open(const QString& path)
    {
        db = openRaw(path, true);
        insert = prepare(
            db, QStringLiteral("INSERT INTO db_messages (server_id, msg_id, client_id, status, "
                               "conversation_id, from_user_id, from_user_name, from_user_avatar, "
                               "to_contact_id, to_user, type, content, send_time, at_users, ext, "
                               "is_group, is_read, is_undo, is_mobile, extra) VALUES "
                               "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    }

    // One transaction of the rows, bound and stepped one by one; ms.
    double insertAll(const QList<DbMessagesCompanion>& rows)
    {
        QElapsedTimer timer;
        timer.start();
        check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
        for (const DbMessagesCompanion& m : rows) {
            int i = 0;
            const auto text = [&](const QString& s) { texts.bind(insert, ++i, s); };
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

    void close()
    {
        sqlite3_finalize(insert);
        sqlite3_close(db);
        insert = nullptr;
        db = nullptr;
    }
};

} // namespace tessaro::bench
