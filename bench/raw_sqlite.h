#pragma once

// What the database benchmarks' floors share: raw sqlite3 doing the least
// work that the same rows need. The connection is opened without a mutex,
// as the client opens its own (one thread uses it); statements are prepared
// once; a text is encoded to UTF-8 once, into a buffer that each parameter
// keeps from row to row, and bound without SQLite copying it.

#include "data/db/app_database.h"

#include <QByteArray>
#include <QString>
#include <QStringEncoder>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>
#include <vector>

namespace tessaro::bench {

inline void check(int rc, sqlite3* db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

// The store's tables and indexes as the client creates them.
inline QString storeSchema()
{
    return AppDatabase::dbConversations().createSql() + u';' +
           AppDatabase::dbMessages().createSql() + u';' + AppDatabase::dbContacts().createSql() +
           u';' + AppDatabase::idxMessagesConversation() + u';' + AppDatabase::idxMessagesMsgId() +
           u';' + AppDatabase::idxMessagesServerId() + u';' + AppDatabase::idxMessagesClientId() +
           u';' + AppDatabase::idxMessagesOrder() + u';' + AppDatabase::idxMessagesUnconfirmed() +
           u';' + AppDatabase::idxMessagesUnread();
}

// A connection without a mutex, with the client's settings; `schema` makes
// the store's tables and indexes (false: the file already has them).
inline sqlite3* openRaw(const QString& path, bool schema)
{
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(path.toUtf8().constData(), &db,
                          SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                          nullptr),
          db);
    const QString sql = (schema ? storeSchema() + u';' : QString()) +
                        QStringLiteral("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;");
    check(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr), db);
    return db;
}

inline sqlite3_stmt* prepare(sqlite3* db, const QString& sql)
{
    sqlite3_stmt* statement = nullptr;
    check(sqlite3_prepare_v3(db, sql.toUtf8().constData(), -1, SQLITE_PREPARE_PERSISTENT,
                             &statement, nullptr),
          db);
    return statement;
}

// Binds texts by parameter number, each into a buffer of its own that lives
// as long as the binder: after the first rows nothing is allocated, and
// SQLite reads the bytes where they are.
class TextBinder {
public:
    void bind(sqlite3_stmt* statement, int parameter, const QString& text)
    {
        if (size_t(parameter) >= buffers_.size())
            buffers_.resize(size_t(parameter) + 1);
        QByteArray& buffer = buffers_[size_t(parameter)];
        const qsizetype room = encoder_.requiredSpace(text.size());
        if (buffer.size() < room)
            buffer.resize(room);
        char* const start = buffer.data();
        const char* const end = encoder_.appendToBuffer(start, text);
        sqlite3_bind_text64(statement, parameter, start, quint64(end - start), SQLITE_STATIC,
                            SQLITE_UTF8);
    }

    void bind(sqlite3_stmt* statement, int parameter, const QByteArray& utf8)
    {
        sqlite3_bind_text64(statement, parameter, utf8.constData(), quint64(utf8.size()),
                            SQLITE_STATIC, SQLITE_UTF8);
    }

private:
    QStringEncoder encoder_{QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};
    std::vector<QByteArray> buffers_;
};

} // namespace tessaro::bench
