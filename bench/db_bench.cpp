// A synced page of messages written in one transaction: through the SQL layer
// (the worker thread, companions, generated and cached statements, the await
// back on the main thread) beside the floor, raw sqlite3 inserts of the same
// rows in one transaction on the calling thread, in the same run and with the
// same schema and settings. Prints the median of each.

#include "data/db/app_database.h"

#include "raw_message_insert.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>
#include <vector>

using namespace tessaro;
using tessaro::bench::RawFloor;

namespace {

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

QList<DbMessagesCompanion> page(int size, int run)
{
    QList<DbMessagesCompanion> rows;
    rows.reserve(size);
    for (int i = 0; i < size; ++i) {
        DbMessagesCompanion m;
        m.serverId = std::optional<qint64>(qint64(run) * 100000 + i);
        m.msgId = std::optional<QString>(QStringLiteral("msg-%1-%2").arg(run).arg(i));
        m.clientId = std::optional<QString>();
        m.status = QStringLiteral("sent");
        m.conversationId = QStringLiteral("group-42");
        m.fromUserId = QStringLiteral("u%1").arg(i % 7);
        m.fromUserName = QStringLiteral("用户%1").arg(i % 7);
        m.fromUserAvatar = QStringLiteral("https://img.example/avatar/%1.png").arg(i % 7);
        m.toContactId = QStringLiteral("group-42");
        m.toUser = QStringLiteral("42");
        m.type = QStringLiteral("text");
        m.content =
            QStringLiteral("message number %1 of a synced page, with some text in it").arg(i);
        m.sendTime = qint64(1'700'000'000'000) + qint64(run) * 100000 + i;
        m.atUsers = QStringLiteral("[]");
        m.ext = QStringLiteral("{}");
        m.isGroup = qint64(1);
        m.isRead = qint64(0);
        m.isUndo = qint64(0);
        m.isMobile = qint64(0);
        m.extra = QStringLiteral("{\"seq\":%1}").arg(i);
        rows.append(m);
    }
    return rows;
}

double layerInsert(AppDatabase& db, const QList<DbMessagesCompanion>& rows)
{
    QElapsedTimer timer;
    timer.start();
    const qint64 inserted = drive(db.transaction([rows](SqlConnection& c) {
        qint64 n = 0;
        for (const DbMessagesCompanion& m : rows)
            n += c.insert(m) > 0 ? 1 : 0;
        return n;
    }));
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (inserted != rows.size()) {
        std::fprintf(stderr, "the layer stored %lld of %lld rows\n", inserted, qint64(rows.size()));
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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;

    AppDatabase layer(dir.filePath(QStringLiteral("layer")));
    // The floor's file: the same schema and settings, made by hand.
    RawFloor floor;
    floor.open(AppDatabase::pathIn(dir.path()));

    std::printf("synced page in one transaction, median of %d runs (ms)\n", runs);
    std::printf("%6s %12s %12s %8s\n", "rows", "layer", "raw sqlite", "ratio");
    int run = 0;
    for (const int size : {50, 500}) {
        // One untimed round to open the file and fill the statement cache.
        layerInsert(layer, page(size, ++run));
        floor.insertAll(page(size, run));
        std::vector<double> layerMs;
        std::vector<double> rawMs;
        for (int i = 0; i < runs; ++i) {
            const QList<DbMessagesCompanion> rows = page(size, ++run);
            // Alternate the order so neither side always runs on a warm cache.
            if (i % 2 == 0) {
                layerMs.push_back(layerInsert(layer, rows));
                rawMs.push_back(floor.insertAll(rows));
            } else {
                rawMs.push_back(floor.insertAll(rows));
                layerMs.push_back(layerInsert(layer, rows));
            }
        }
        const double l = median(layerMs);
        const double r = median(rawMs);
        std::printf("%6d %12.3f %12.3f %8.2f\n", size, l, r, r > 0 ? l / r : 0.0);
    }
    floor.close();
    return 0;
}
