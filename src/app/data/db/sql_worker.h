#pragma once

#include "data/db/sql_connection.h"

#include <QSet>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace tessaro {

// The one thread that owns the SQLite connection of a database file. There is
// one worker per file in the process, shared by every window that opens the
// file, so that every window's watched queries see every write. It runs jobs
// one at a time in the order they were posted; after each job that committed
// writes, it runs the watched queries that read the changed tables again.
class SqlWorker {
public:
    using Job = std::function<void(SqlConnection&)>;
    // Runs once, first, on a freshly opened connection (schema set-up). If it
    // throws, the connection is closed and every later job fails with its error.
    using OpenStep = std::function<void(SqlConnection&)>;

    // The worker of the file at path, started (and its opening queued) when
    // no one holds one yet; openStep is used only then.
    [[nodiscard]] static std::shared_ptr<SqlWorker> acquire(const QString& path, OpenStep openStep);
    // The key under which a file's worker is shared.
    [[nodiscard]] static QString keyOf(const QString& path);

    // Runs the jobs already posted, then closes the connection.
    ~SqlWorker();
    SqlWorker(const SqlWorker&) = delete;
    SqlWorker& operator=(const SqlWorker&) = delete;

    [[nodiscard]] const QString& path() const { return path_; }

    // Thread-safe.
    void post(Job job);

    // An object that belongs with the file rather than with one window's
    // handle (what every window must see alike), made by make on the first
    // ask for its type and kept as long as the worker. Thread-safe.
    [[nodiscard]] std::shared_ptr<void> attachment(std::type_index type,
                                                   const std::function<std::shared_ptr<void>()>& make);

    struct Watch {
        QString sql;
        SqlParams params;
        QSet<QString> tables; // lower case
        // Called on the worker with the rows of the first run and of every
        // later run whose rows differ from the previous run's.
        std::function<void(const SqlRows&)> deliver;
        std::function<void(std::exception_ptr)> fail;
        // Run before the watches without it after a write (each group in
        // the order the watches were added); its delivery is posted first.
        bool first = false;
        // Set for a query over the rows of one table that can follow a write
        // row by row. After a commit that changed only that table among the
        // watched ones, and named its rows, sql is not run again: rowsSql
        // (the query limited to the row ids of a JSON list, bound as its last
        // parameter) reads the changed rows, and apply gets them with the ids
        // (a changed id without a row left the result). deliver then gets
        // every full run, not only those that differ.
        struct RowRefresh {
            QString table; // lower case
            QString rowsSql;
            std::function<void(const SqlRows& rows, const QList<qint64>& changed)> apply;
        };
        std::optional<RowRefresh> refresh;
        // Set for a watch that keeps its own result (a follower): called in
        // place of running sql, on the first run and on a rerun (changes
        // null) and after each commit that changed one of its tables (with
        // what it changed). It reads only what it needs through the
        // connection and delivers itself; refresh is not used.
        std::function<void(SqlConnection&, const SqlChanges*)> follow;
    };
    // Registers a watch and queues its first run. Thread-safe.
    quint64 addWatch(Watch watch);
    void removeWatch(quint64 id);
    // Runs the watch again once the jobs posted before have run (a follower
    // looks at what its owner asked of it since). Thread-safe.
    void rerunWatch(quint64 id);

private:
    struct WatchEntry {
        quint64 id;
        Watch watch;
        std::optional<SqlRows> last;
    };

    SqlWorker(QString path, OpenStep openStep);
    void loop();
    void afterJob();
    void runWatch(WatchEntry& entry);
    // False for a watch that does not follow writes itself.
    bool followChanges(WatchEntry& entry, const SqlChanges& changes);
    // False when the change needs the whole query again.
    bool refreshRows(WatchEntry& entry, const SqlChanges& changes);

    const QString path_;
    OpenStep openStep_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    bool stopping_ = false;
    std::atomic<quint64> nextWatchId_{1};
    std::unordered_map<std::type_index, std::shared_ptr<void>> attachments_; // under mutex_

    // Touched on the worker thread only.
    SqlConnection connection_;
    std::vector<WatchEntry> watches_;

    std::thread thread_; // last: starts once everything above exists
};

} // namespace tessaro
