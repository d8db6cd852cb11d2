// The conversation list and its full synchronisation through ConversationDao
// beside the floor, raw sqlite3 on the calling thread, in the same run, with
// the same schema and settings:
//  - reading the list of 5,000 conversations: allConversations (the worker
//    thread, rows by column name, lenient models, list order, the await back
//    on the main thread) beside stepping the same SELECT and decoding every
//    column;
//  - an incoming message into the 5,000 while the list is watched: one row
//    changed, timed until the watch delivered the new list (the row on top),
//    beside the raw full read that a watch reading everything would need;
//  - a synchronisation of 5,000 conversations: syncConversations (companions,
//    generated and cached statements, one transaction, the delete of unlisted
//    rows through one JSON parameter) beside raw inserts of the same rows in
//    one transaction, once onto an empty table and once over the same rows.
// Prints the median of each.

#include "core/util/clock.h"
#include "data/db/app_database.h"
#include "data/db/conversation_dao.h"
#include "raw_sqlite.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sqlite3.h>
#include <vector>

using namespace tessaro;
using tessaro::bench::check;

namespace {

constexpr int kConversations = 5000;

template <typename T> T drive(QCoro::Task<T> task)
{
    std::optional<T> value;
    QEventLoop loop;
    auto body = [&]() -> QCoro::Task<> {
        value.emplace(co_await std::move(task));
        loop.quit();
    };
    auto running = body();
    if (!value)
        loop.exec();
    return *value;
}

void drive(QCoro::Task<> task)
{
    bool done = false;
    QEventLoop loop;
    auto body = [&]() -> QCoro::Task<> {
        co_await std::move(task);
        done = true;
        loop.quit();
    };
    auto running = body();
    if (!done)
        loop.exec();
}

QList<Conversation> serverList(int run)
{
    QList<Conversation> list;
    list.reserve(kConversations);
    for (int i = 0; i < kConversations; ++i) {
        Conversation c;
        c.id =
            i % 5 == 0 ? QStringLiteral("group-%1").arg(i) : QStringLiteral("%1").arg(100000 + i);
        c.displayName = QStringLiteral("会话 %1").arg(i);
        c.avatar = QStringLiteral("https://img.example/avatar/%1.png").arg(i);
        c.lastContent = QStringLiteral("last message of conversation %1, run %2").arg(i).arg(run);
        c.lastSendTime = qint64(1'700'000'000'000) + qint64(run) * 10'000 + i;
        c.lastType = QStringLiteral("text");
        c.isGroup = i % 5 == 0 ? 1 : 0;
        c.unread = i % 7;
        c.isAt = i % 11 == 0 ? 1 : 0;
        c.isTop = i % 97 == 0 ? 1 : 0;
        c.isNotice = i % 13 == 0 ? 0 : 1;
        c.role = i % 5 == 0 ? 2 : 0;
        if (i % 5 == 0)
            c.extra.insert(QStringLiteral("setting"), QJsonObject{{QStringLiteral("nospeak"), 0}});
        list.append(c);
    }
    return list;
}

double msSince(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

struct RawRow {
    QString id, displayName, avatar, lastContent, lastType, draft, extra;
    qint64 lastSendTime, isGroup, unread, isAt, isTop, isNotice, role, depId, isOnline, updatedAt;
};

// The floor of a read: the same statement, every column decoded.
double rawRead(sqlite3* db, sqlite3_stmt* select)
{
    QElapsedTimer timer;
    timer.start();
    std::vector<RawRow> rows;
    rows.reserve(kConversations);
    auto text = [select](int i) {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(select, i)),
                                 sqlite3_column_bytes(select, i));
    };
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
        RawRow r;
        r.id = text(0);
        r.displayName = text(1);
        r.avatar = text(2);
        r.lastContent = text(3);
        r.lastSendTime = sqlite3_column_int64(select, 4);
        r.lastType = text(5);
        r.isGroup = sqlite3_column_int64(select, 6);
        r.unread = sqlite3_column_int64(select, 7);
        r.isAt = sqlite3_column_int64(select, 8);
        r.isTop = sqlite3_column_int64(select, 9);
        r.isNotice = sqlite3_column_int64(select, 10);
        r.role = sqlite3_column_int64(select, 11);
        r.depId = sqlite3_column_int64(select, 12);
        r.isOnline = sqlite3_column_int64(select, 13);
        r.draft = text(14);
        r.extra = text(15);
        r.updatedAt = sqlite3_column_int64(select, 16);
        rows.push_back(std::move(r));
    }
    check(rc, db);
    sqlite3_reset(select);
    const double ms = msSince(timer);
    if (int(rows.size()) != kConversations) {
        std::fprintf(stderr, "raw read %d rows\n", int(rows.size()));
        std::exit(1);
    }
    return ms;
}

double layerRead(ConversationDao& dao)
{
    QElapsedTimer timer;
    timer.start();
    const QList<Conversation> list = drive(dao.allConversations());
    const double ms = msSince(timer);
    if (list.size() != kConversations) {
        std::fprintf(stderr, "the DAO read %d rows\n", int(list.size()));
        std::exit(1);
    }
    return ms;
}

// The floor of a sync: the same rows bound to one prepared insert (every column
// but the draft, updating the row of a clashing id) in one transaction.
double rawSync(sqlite3* db, sqlite3_stmt* upsert, bench::TextBinder& texts,
               const QList<Conversation>& list, const Clock& clock)
{
    QElapsedTimer timer;
    timer.start();
    check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
    const qint64 now = clock.nowMs();
    for (const Conversation& c : list) {
        int i = 0;
        const auto text = [&](const QString& s) { texts.bind(upsert, ++i, s); };
        text(c.id);
        text(c.displayName);
        text(c.avatar);
        text(c.lastContent);
        sqlite3_bind_int64(upsert, ++i, c.lastSendTime);
        text(c.lastType);
        sqlite3_bind_int64(upsert, ++i, c.isGroup);
        sqlite3_bind_int64(upsert, ++i, c.unread);
        sqlite3_bind_int64(upsert, ++i, c.isAt);
        sqlite3_bind_int64(upsert, ++i, c.isTop);
        sqlite3_bind_int64(upsert, ++i, c.isNotice);
        sqlite3_bind_int64(upsert, ++i, c.role);
        sqlite3_bind_int64(upsert, ++i, c.depId);
        sqlite3_bind_int64(upsert, ++i, c.isOnline);
        const QByteArray extra = QJsonDocument(c.extra).toJson(QJsonDocument::Compact);
        texts.bind(upsert, ++i, extra);
        sqlite3_bind_int64(upsert, ++i, now);
        check(sqlite3_step(upsert), db);
        sqlite3_reset(upsert);
    }
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    return msSince(timer);
}

// Every benchmark checks its own result: the table holds the list.
void checkStored(SqlDatabase& db, const char* who)
{
    const SqlRows rows = drive(db.select(QStringLiteral("SELECT count(*) AS n FROM db_conversations")));
    if (rows.isEmpty() || rows.first().int64(QStringLiteral("n")) != kConversations) {
        std::fprintf(stderr, "%s left the wrong number of rows\n", who);
        std::exit(1);
    }
}

void checkpoint(SqlDatabase& db)
{
    drive(db.run([](SqlConnection& c) {
        c.executeScript(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        return 0;
    }));
}

double layerSync(ConversationDao& dao, const QList<Conversation>& list)
{
    QElapsedTimer timer;
    timer.start();
    drive(dao.syncConversations(list));
    return msSince(timer);
}

// An incoming message: one row's last message changes while the list is
// watched; timed until the watch has delivered the new list, which must have
// that row on top.
double incomingIntoWatchedList(ConversationDao& dao, SqlWatch<QList<Conversation>>& watch,
                               const QString& id, qint64 time)
{
    QEventLoop loop;
    const auto connection =
        QObject::connect(watch.notifier(), &SqlWatchReceiver::delivered, &loop, &QEventLoop::quit);
    DbConversationsCompanion change;
    change.lastSendTime = time;
    change.lastContent = QStringLiteral("incoming %1").arg(time);
    QElapsedTimer timer;
    timer.start();
    // The first row after the pinned ones.
    const auto firstUnpinned = [&watch]() -> const Conversation* {
        for (const Conversation& c : *watch.latest())
            if (c.isTop != 1)
                return &c;
        return nullptr;
    };
    drive(dao.patchConversation(id, change));
    if (!firstUnpinned() || firstUnpinned()->lastSendTime != time)
        loop.exec();
    const double ms = msSince(timer);
    QObject::disconnect(connection);
    if (!firstUnpinned() || firstUnpinned()->id != id ||
        watch.latest()->size() != kConversations) {
        std::fprintf(stderr, "the watched list did not follow the incoming message\n");
        std::exit(1);
    }
    return ms;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void report(const char* what, const std::vector<double>& layerMs, const std::vector<double>& rawMs)
{
    const double l = median(layerMs);
    const double r = median(rawMs);
    std::printf("%-34s %10.3f %12.3f %8.2f\n", what, l, r, r > 0 ? l / r : 0.0);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const SystemClock clock;

    AppDatabase layer(dir.filePath(QStringLiteral("layer")));
    ConversationDao dao(layer, clock);

    // The floor's file: the same schema and settings, made by hand.
    sqlite3* raw = bench::openRaw(AppDatabase::pathIn(dir.path()), true);
    bench::TextBinder texts;
    sqlite3_stmt* upsert = bench::prepare(
        raw, QStringLiteral(
                 "INSERT INTO db_conversations (id, display_name, avatar, last_content, "
                 "last_send_time, last_type, is_group, unread, is_at, is_top, is_notice, role, "
                 "dep_id, is_online, extra, updated_at) VALUES "
                 "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (id) DO UPDATE SET "
                 "display_name = excluded.display_name, avatar = excluded.avatar, "
                 "last_content = excluded.last_content, last_send_time = excluded.last_send_time, "
                 "last_type = excluded.last_type, is_group = excluded.is_group, "
                 "unread = excluded.unread, is_at = excluded.is_at, is_top = excluded.is_top, "
                 "is_notice = excluded.is_notice, role = excluded.role, dep_id = excluded.dep_id, "
                 "is_online = excluded.is_online, extra = excluded.extra, "
                 "updated_at = excluded.updated_at"));
    sqlite3_stmt* select = bench::prepare(raw, ConversationDao::selectAllSql());
    auto rawClear = [raw] {
        check(sqlite3_exec(raw, "DELETE FROM db_conversations", nullptr, nullptr, nullptr), raw);
    };

    std::printf("%d conversations, median of %d runs (ms)\n", kConversations, runs);
    std::printf("%-34s %10s %12s %8s\n", "", "DAO", "raw sqlite", "ratio");

    int run = 0;
    std::vector<double> layerFirst, rawFirst, layerAgain, rawAgain, layerRead_, rawRead_;
    // One untimed round to open the files and fill the statement caches.
    {
        const QList<Conversation> list = serverList(++run);
        layerSync(dao, list);
        rawSync(raw, upsert, texts, list, clock);
        layerRead(dao);
        rawRead(raw, select);
    }
    for (int i = 0; i < runs; ++i) {
        const QList<Conversation> list = serverList(++run);
        // Alternate the order so neither side always runs on a warm cache.
        const bool layerFirstNow = i % 2 == 0;
        // Onto an empty table.
        drive(dao.clearConversations());
        rawClear();
        if (layerFirstNow) {
            layerFirst.push_back(layerSync(dao, list));
            rawFirst.push_back(rawSync(raw, upsert, texts, list, clock));
        } else {
            rawFirst.push_back(rawSync(raw, upsert, texts, list, clock));
            layerFirst.push_back(layerSync(dao, list));
        }
        // Over the same rows, with new values.
        const QList<Conversation> again = serverList(++run);
        if (layerFirstNow) {
            layerAgain.push_back(layerSync(dao, again));
            rawAgain.push_back(rawSync(raw, upsert, texts, again, clock));
        } else {
            rawAgain.push_back(rawSync(raw, upsert, texts, again, clock));
            layerAgain.push_back(layerSync(dao, again));
        }
        // Both files fold their write-ahead logs back first: a read through
        // a log of thousands of fresh rows costs more than one after the
        // automatic checkpoint, and the two files reach that checkpoint at
        // different writes, which spread the ratio from run to run.
        checkpoint(layer);
        check(sqlite3_wal_checkpoint_v2(raw, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr),
              raw);
        if (layerFirstNow) {
            layerRead_.push_back(layerRead(dao));
            rawRead_.push_back(rawRead(raw, select));
        } else {
            rawRead_.push_back(rawRead(raw, select));
            layerRead_.push_back(layerRead(dao));
        }
    }
    checkStored(layer, "the DAO sync");

    // An incoming message into the 5,000 while the list is watched, beside
    // the raw full read it no longer needs.
    std::vector<double> incoming, rawAgainRead;
    {
        auto watch = dao.watchConversations();
        drive(layer.run([](SqlConnection&) { return 0; }));
        QCoreApplication::processEvents();
        const QList<Conversation> listed = *watch.latest();
        for (int i = 0; i < runs; ++i) {
            qsizetype at = (i * 997) % listed.size();
            while (listed.at(at).isTop == 1)
                at = (at + 1) % listed.size();
            const QString id = listed.at(at).id;
            incoming.push_back(
                incomingIntoWatchedList(dao, watch, id, qint64(1'800'000'000'000) + i));
            rawAgainRead.push_back(rawRead(raw, select));
        }
    }

    report("read the list", layerRead_, rawRead_);
    report("incoming message, watched list", incoming, rawAgainRead);
    report("sync onto an empty table", layerFirst, rawFirst);
    report("sync over the same ids", layerAgain, rawAgain);

    sqlite3_finalize(select);
    sqlite3_finalize(upsert);
    sqlite3_close(raw);
    return 0;
}
