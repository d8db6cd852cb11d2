// The message queries against their floors, measured in the same run:
// - storing a synced page of 20 messages and a catch-up of 10,000 through
//   MessageDao::upsertMessages (the lookups, the claim, the worker thread and
//   the await back on this thread) beside raw sqlite3 inserts of the same rows
//   in one transaction on this thread, same schema and settings; between
//   them, plain inserts of the same rows through the SQL layer (its worker
//   and companions, no lookups), so the share of the lookups shows, into a
//   file of their own: in the upserts' file their rows would sit among the
//   upserted conversation's in every index, and its inserts would land
//   inside the trees (a third more pages written) where the floor's append
//   at their ends;
// - the same page of 20 stored into a conversation that already holds
//   100,000 messages (the server id lookups read the conversation once);
// - reading the newest 20 of a conversation of 1,000 and of 100,000 messages,
//   and the page before the middle of the large one (keyset), which should
//   all cost the same;
// - a conversation of 200,000 unread messages: a page stored into it, its
//   newest page, and its unread senders beside the same indexed query stepped
//   raw on this thread (and the walk over every unread row that it spares).
// Prints medians in ms.

#include "data/db/app_database.h"
#include "data/db/message_dao.h"
#include "data/db/message_rows.h"
#include "data/db/message_statements.h"
#include "data/db/message_upsert.h"
#include "raw_message_insert.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>
#include <vector>

using namespace tessaro;
using tessaro::bench::check;

namespace {

constexpr qint64 kT0 = 1'700'000'000'000;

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
    return std::move(*value);
}

// Messages as the server sends them, with fresh ids from firstId on.
QList<Message> serverMessages(const QString& conversation, int count, qint64 firstId)
{
    QList<Message> messages;
    messages.reserve(count);
    for (int i = 0; i < count; ++i) {
        const qint64 id = firstId + i;
        const QJsonObject map{
            {"id", id},
            {"msg_id", QStringLiteral("msg-%1").arg(id)},
            {"fromUser",
             QJsonObject{{"id", QStringLiteral("u%1").arg(i % 7)},
                         {"displayName", QStringLiteral("用户%1").arg(i % 7)},
                         {"avatar", QStringLiteral("https://img.example/%1.png").arg(i % 7)}}},
            {"toContactId", conversation},
            {"toUser", "42"},
            {"type", "text"},
            {"content", QStringLiteral("message number %1, with some text in it").arg(id)},
            {"sendTime", kT0 + id * 1000}, // a second apart
            {"is_group", 1},
            {"at", QJsonArray{}},
            {"extends", QJsonObject{}},
        };
        messages.append(Message::fromServerJson(map, conversation));
    }
    return messages;
}

QList<DbMessagesCompanion> companionsOf(const QList<Message>& messages)
{
    QList<DbMessagesCompanion> rows;
    rows.reserve(messages.size());
    for (const Message& m : messages)
        rows.append(messageToCompanion(m));
    return rows;
}

// Plain inserts of the messages' rows through the SQL layer, one transaction.
double layerInsert(AppDatabase& db, const QList<Message>& messages)
{
    QElapsedTimer timer;
    timer.start();
    const int stored = drive(db.transaction([messages](SqlConnection& c) {
        int added = 0;
        for (const Message& m : messages)
            added += c.insert(messageToCompanion(m)) > 0 ? 1 : 0;
        return added;
    }));
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (stored != messages.size()) {
        std::fprintf(stderr, "plain inserts stored %d of %lld messages\n", stored,
                     qint64(messages.size()));
        std::exit(1);
    }
    return ms;
}

double upsert(AppDatabase& db, const QList<Message>& messages)
{
    QElapsedTimer timer;
    timer.start();
    const MessageUpsertResult result = drive(MessageDao::upsertMessages(db, messages));
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (result.inserted() != messages.size()) {
        std::fprintf(stderr, "upsertMessages stored %lld of %lld messages\n", result.inserted(),
                     qint64(messages.size()));
        std::exit(1);
    }
    return ms;
}

// Fills a conversation quickly, untimed: plain inserts in one transaction.
void fill(AppDatabase& db, const QString& conversation, int count, qint64 firstId)
{
    const QList<DbMessagesCompanion> rows =
        companionsOf(serverMessages(conversation, count, firstId));
    drive(db.transaction([rows](SqlConnection& c) {
        for (const DbMessagesCompanion& row : rows)
            c.insert(row);
        return 0;
    }));
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

using Floor = tessaro::bench::RawFloor;

// Stores lists of the given size, each of new messages, through upsert into
// conversation, through plain layer inserts into plainConversation (on the
// plain file), and raw into floorConversation (the floor's file), rotating
// which goes first; prints the medians and the ratio of upsert to raw.
struct Layer {
    AppDatabase& upserts;
    AppDatabase& plain;
};

double compare(const char* label, Layer layer, const QString& conversation,
             const QString& plainConversation, Floor& floor, const QString& floorConversation,
             int size, int runs, qint64& nextId)
{
    std::vector<double> upsertMs;
    std::vector<double> layerMs;
    std::vector<double> rawMs;
    // Round 0 is untimed: it fills the statement caches.
    for (int i = 0; i <= runs; ++i) {
        // A conversation name ending in "#" takes a fresh conversation each run.
        const auto name = [i](const QString& base) {
            return base.endsWith(u'#') ? base + QString::number(i) : base;
        };
        const QList<Message> messages = serverMessages(name(conversation), size, nextId);
        nextId += size;
        const QList<Message> plain = serverMessages(name(plainConversation), size, nextId);
        nextId += size;
        const QList<DbMessagesCompanion> rows =
            companionsOf(serverMessages(name(floorConversation), size, nextId));
        nextId += size;
        double u = 0;
        double l = 0;
        double r = 0;
        switch (i % 3) {
        case 0:
            u = upsert(layer.upserts, messages);
            l = layerInsert(layer.plain, plain);
            r = floor.insertAll(rows);
            break;
        case 1:
            l = layerInsert(layer.plain, plain);
            r = floor.insertAll(rows);
            u = upsert(layer.upserts, messages);
            break;
        default:
            r = floor.insertAll(rows);
            u = upsert(layer.upserts, messages);
            l = layerInsert(layer.plain, plain);
            break;
        }
        if (i == 0)
            continue;
        upsertMs.push_back(u);
        layerMs.push_back(l);
        rawMs.push_back(r);
    }
    const double u = median(upsertMs);
    const double r = median(rawMs);
    std::printf("%-44s %10.3f %10.3f %10.3f %7.2f\n", label, u, median(layerMs), r,
                r > 0 ? u / r : 0.0);
    return u;
}

double readNewest(AppDatabase& db, const QString& conversation, int runs,
                  std::optional<MessageCursor> before = {})
{
    std::vector<double> ms;
    for (int i = 0; i <= runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        const QList<Message> page =
            before ? drive(MessageDao::messagesBefore(db, conversation, *before, 20))
                   : drive(MessageDao::messagesFor(db, conversation, 20));
        const double elapsed = double(timer.nsecsElapsed()) / 1e6;
        if (page.size() != 20) {
            std::fprintf(stderr, "read %lld messages instead of 20\n", qint64(page.size()));
            std::exit(1);
        }
        if (i > 0) // the first run fills the statement cache
            ms.push_back(elapsed);
    }
    return median(ms);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;

    AppDatabase layer(dir.filePath(QStringLiteral("layer")));
    AppDatabase plainLayer(dir.filePath(QStringLiteral("plain")));
    const Layer both{layer, plainLayer};
    Floor floor;
    floor.open(AppDatabase::pathIn(dir.path()));
    qint64 nextId = 1;

    std::printf("storing new messages, median of the runs (ms)\n");
    std::printf("%-44s %10s %10s %10s %7s\n", "", "upsert", "layer", "raw", "ratio");
    compare("page of 20 (small conversation)", both, QStringLiteral("group-1"),
            QStringLiteral("plain-1"), floor, QStringLiteral("group-1"), 20, runs, nextId);
    compare("catch-up of 10,000 (one call)", both, QStringLiteral("catch-up#"),
            QStringLiteral("plain-2#"), floor, QStringLiteral("catch-up#"), 10'000,
            std::max(3, runs / 6), nextId);

    // Conversations of 1,000 and 100,000 messages on the layer's file.
    fill(layer, QStringLiteral("small"), 1'000, nextId);
    nextId += 1'000;
    fill(layer, QStringLiteral("large"), 100'000, nextId);
    const qint64 largeFirst = nextId;
    nextId += 100'000;
    const double intoSmall =
        compare("page of 20 into a conversation of 1,000", both, QStringLiteral("small"),
                QStringLiteral("plain-3"), floor, QStringLiteral("group-3"), 20, runs, nextId);
    const double intoLarge =
        compare("page of 20 into a conversation of 100,000", both, QStringLiteral("large"),
                QStringLiteral("plain-4"), floor, QStringLiteral("group-4"), 20, runs, nextId);
    std::printf("%-44s %43.2f\n", "100,000 against 1,000 (flat: 1.0)",
                intoSmall > 0 ? intoLarge / intoSmall : 0.0);

    const auto middle = drive(
        MessageDao::findMessage(layer, QStringLiteral("large"),
                                {.msgId = QStringLiteral("msg-%1").arg(largeFirst + 50'000)}));
    std::printf("\nreading 20 messages, median of the runs (ms)\n");
    std::printf("%-44s %10.3f\n", "newest 20 of 1,000",
                readNewest(layer, QStringLiteral("small"), runs));
    std::printf("%-44s %10.3f\n", "newest 20 of 100,000",
                readNewest(layer, QStringLiteral("large"), runs));
    std::printf("%-44s %10.3f\n", "20 before the middle of 100,000 (keyset)",
                readNewest(layer, QStringLiteral("large"), runs, MessageCursor::of(*middle)));

    // A conversation of 200,000 messages, every one unread, stays usable:
    // a page stored into it, its newest page, its unread senders.
    fill(layer, QStringLiteral("huge"), 200'000, nextId);
    nextId += 200'000;
    std::printf("\na conversation of 200,000 unread messages, median of the runs (ms)\n");
    compare("page of 20 into it", both, QStringLiteral("huge"), QStringLiteral("plain-5"), floor,
            QStringLiteral("group-5"), 20, runs, nextId);
    std::printf("%-44s %10.3f\n", "newest 20 of it", readNewest(layer, QStringLiteral("huge"), runs));
    // Its unread senders beside the floor: the same indexed query stepped raw
    // on this thread over the same file, each sender decoded; and, to show
    // what it spares, a raw walk over every unread row, newest first.
    sqlite3* reader =
        bench::openRaw(AppDatabase::pathIn(dir.filePath(QStringLiteral("layer"))), false);
    sqlite3_stmt* query = bench::prepare(reader, message_sql::unreadSenders);
    sqlite3_stmt* walk = bench::prepare(
        reader, QStringLiteral("SELECT from_user_id FROM db_messages WHERE conversation_id = ? "
                               "AND is_read = 0 ORDER BY send_time DESC, local_id DESC"));
    bench::TextBinder texts;
    const QString huge = QStringLiteral("huge");
    const QString self = QStringLiteral("u0");
    const auto rawSenders = [&] {
        texts.bind(query, 1, huge);
        texts.bind(query, 2, self);
        sqlite3_bind_int(query, 3, MessageDao::unreadSendersLimit);
        QStringList senders;
        while (sqlite3_step(query) == SQLITE_ROW)
            senders.append(
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(query, 0)),
                                  sqlite3_column_bytes(query, 0)));
        check(sqlite3_reset(query), reader);
        return senders;
    };
    // The steps that define the list: every unread row, newest first, each
    // new sender taken until there are enough.
    const auto walkAll = [&] {
        texts.bind(walk, 1, huge);
        QStringList senders;
        while (senders.size() < MessageDao::unreadSendersLimit &&
               sqlite3_step(walk) == SQLITE_ROW) {
            const QString sender =
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(walk, 0)),
                                  sqlite3_column_bytes(walk, 0));
            if (!sender.isEmpty() && sender != self && !senders.contains(sender))
                senders.append(sender);
        }
        check(sqlite3_reset(walk), reader);
        return senders;
    };
    std::vector<double> sendersMs, floorMs, walkMs;
    QStringList walked;
    for (int i = 0; i <= runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        const QStringList senders = drive(MessageDao::unreadSenders(layer, huge, self));
        const double layerElapsed = double(timer.nsecsElapsed()) / 1e6;
        timer.restart();
        const QStringList raw = rawSenders();
        const double rawElapsed = double(timer.nsecsElapsed()) / 1e6;
        // The walk reads the whole conversation, which would leave the floor's
        // cache cold for its next run: a few runs of it, after the others.
        if (i == 0)
            walked = walkAll();
        if (walked.size() != 6 || senders != walked || raw != walked) { // u1 to u6
            std::fprintf(stderr, "unread senders: %s, raw %s, walked %s\n",
                         qPrintable(senders.join(u',')), qPrintable(raw.join(u',')),
                         qPrintable(walked.join(u',')));
            std::exit(1);
        }
        if (i > 0) {
            sendersMs.push_back(layerElapsed);
            floorMs.push_back(rawElapsed);
        }
    }
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer timer;
        timer.start();
        walkAll();
        walkMs.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("%-44s %10s %10s %10s %7s\n", "", "layer", "raw", "", "ratio");
    std::printf("%-44s %10.3f %10.3f %10s %7.2f\n", "its unread senders (a seek per sender)",
                median(sendersMs), median(floorMs), "", median(sendersMs) / median(floorMs));
    std::printf("%-44s %10s %10.3f\n", "  every unread row walked instead (raw)", "",
                median(walkMs));
    sqlite3_finalize(walk);
    sqlite3_finalize(query);
    sqlite3_close(reader);

    floor.close();
    return 0;
}
