/*
 * Runs the jobs of one database file on a thread of its own and brings watched queries up to date
 * after their tables change. acquire() finds or starts the worker, post() queues a job, and loop()
 * runs the jobs in order. After each job, afterJob() offers the changes to every affected watch:
 * followChanges() first, then refreshRows(), then a full runWatch(). The watch list is changed
 * only by posted jobs and so needs no lock, while the queue, the stop flag and the attachments are
 * guarded by mutex_.
 */
#include "data/db/sql_worker.h"

#include "data/db/sql_helpers.h"

#include <QDir>
#include <QFileInfo>
#include <map>

namespace tessaro {
namespace {

// Process-wide by design: one connection per database file for the whole
// process, whichever window opens it.
struct Registry {
    std::mutex mutex;
    // Weak, so the registry keeps no worker alive: a worker ends with its last outside holder.
    std::map<QString, std::weak_ptr<SqlWorker>> workers;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

} // namespace

// Resolves links in the folder only, so the file itself need not exist yet. If /link points to
// /data, /link/a.db and /data/a.db both give /data/a.db. canonicalFilePath() is empty for a folder
// that doesn't exist, and then the cleaned absolute path serves as the key.
QString SqlWorker::keyOf(const QString& path)
{
    const QFileInfo file(path);
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    if (folder.isEmpty())
        return QDir::cleanPath(file.absoluteFilePath());
    return folder + u'/' + file.fileName();
}

std::shared_ptr<SqlWorker> SqlWorker::acquire(const QString& path, OpenStep openStep)
{
    const QString key = keyOf(path);
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    // Lookup and creation share one lock, so two threads asking for the same key at once get the
    // same worker.
    if (auto existing = r.workers[key].lock())
        return existing;
    std::shared_ptr<SqlWorker> worker(new SqlWorker(key, std::move(openStep)));
    r.workers[key] = worker;
    // Forget workers that ended meanwhile.
    std::erase_if(r.workers, [](const auto& entry) { return entry.second.expired(); });
    return worker;
}

SqlWorker::SqlWorker(QString path, OpenStep openStep)
    : path_(std::move(path)), openStep_(std::move(openStep))
{
    thread_ = std::thread([this] { loop(); });
}

// Waits for the whole queue to run. The last reference must not be dropped on the worker thread,
// because a thread cannot join itself.
SqlWorker::~SqlWorker()
{
    {
        // Set under the mutex so that the change cannot fall between the worker's check of the
        // condition and its going to sleep, which would lose the wake-up.
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

std::shared_ptr<void> SqlWorker::attachment(std::type_index type,
                                            const std::function<std::shared_ptr<void>()>& make)
{
    // make runs with mutex_ held, so it must not call post() or attachment() on this worker: the
    // mutex is not recursive.
    const std::lock_guard lock(mutex_);
    std::shared_ptr<void>& slot = attachments_[type];
    if (!slot)
        slot = make();
    return slot;
}

void SqlWorker::post(Job job)
{
    {
        const std::lock_guard lock(mutex_);
        queue_.push_back(std::move(job));
    }
    wake_.notify_one();
}

quint64 SqlWorker::addWatch(Watch watch)
{
    // The id is handed out before the entry exists. A removeWatch() or rerunWatch() called with it
    // is queued behind this job and so finds the entry.
    const quint64 id = nextWatchId_++;
    post([this, id, watch = std::move(watch)](SqlConnection&) mutable {
        watches_.push_back(WatchEntry{id, std::move(watch), std::nullopt});
        runWatch(watches_.back());
    });
    return id;
}

void SqlWorker::removeWatch(quint64 id)
{
    post([this, id](SqlConnection&) {
        std::erase_if(watches_, [id](const WatchEntry& entry) { return entry.id == id; });
    });
}

void SqlWorker::rerunWatch(quint64 id)
{
    post([this, id](SqlConnection&) {
        for (WatchEntry& entry : watches_)
            if (entry.id == id)
                runWatch(entry);
    });
}

void SqlWorker::loop()
{
    try {
        connection_.open(path_);
        if (openStep_)
            openStep_(connection_);
        (void)connection_.takeChangedTables(); // nobody watches yet
    } catch (...) {
        connection_.failOpen(std::current_exception());
    }
    // The step runs once, so whatever it captured is released here.
    openStep_ = nullptr;

    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty())
                break; // stopping, and every posted job has run
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        try {
            job(connection_);
        } catch (...) {
            // Jobs report their own failures; nothing may end this thread.
        }
        // Destroys what the job captured before the watches run, rather than when the next job
        // arrives.
        job = nullptr;
        afterJob();
    }
    watches_.clear();
    connection_.close();
}

void SqlWorker::afterJob()
{
    if (connection_.inTransaction())
        connection_.rollbackQuietly(); // a job must not leave one open
    const SqlChanges changes = connection_.takeChanges();
    if (changes.isEmpty())
        return;
    // Two passes keep the order within each group: with A plain, B first and C first, the runs go
    // B, C, A.
    for (const bool first : {true, false}) {
        for (WatchEntry& entry : watches_)
            if (entry.watch.first == first && entry.watch.tables.intersects(changes.tables) &&
                !followChanges(entry, changes) && !refreshRows(entry, changes))
                runWatch(entry);
    }
}

bool SqlWorker::followChanges(WatchEntry& entry, const SqlChanges& changes)
{
    if (!entry.watch.follow)
        return false;
    try {
        connection_.ensureOpen();
        entry.watch.follow(connection_, &changes);
    } catch (...) {
        if (entry.watch.fail)
            entry.watch.fail(std::current_exception());
    }
    // True after a failure as well: fail has been told, and a follower has no sql run to fall back
    // on.
    return true;
}

bool SqlWorker::refreshRows(WatchEntry& entry, const SqlChanges& changes)
{
    if (!entry.watch.refresh)
        return false;
    const Watch::RowRefresh& refresh = *entry.watch.refresh;
    for (const QString& table : changes.tables)
        if (table != refresh.table && entry.watch.tables.contains(table))
            return false; // another watched table changed too
    const auto rows = changes.rows.constFind(refresh.table);
    if (rows == changes.rows.cend())
        return false; // rows changed without their ids
    try {
        connection_.ensureOpen();
        // Works on a copy, so the watch's own parameters stay as they are for full runs. With
        // parameter 5 and changed ids 3 and 9, rowsSql gets 5 and then the list of 3 and 9.
        SqlParams params = entry.watch.params;
        params.append(jsonIdList(*rows));
        refresh.apply(connection_.select(refresh.rowsSql, params), *rows);
    } catch (...) {
        if (entry.watch.fail)
            entry.watch.fail(std::current_exception());
    }
    return true;
}

void SqlWorker::runWatch(WatchEntry& entry)
{
    try {
        connection_.ensureOpen();
        if (entry.watch.follow) {
            entry.watch.follow(connection_, nullptr);
            return;
        }
        SqlRows rows = connection_.select(entry.watch.sql, entry.watch.params);
        // last stays unset for these watches: row refreshes pass it by, so a comparison with it
        // could wrongly suppress a full run.
        if (entry.watch.refresh) {
            entry.watch.deliver(rows); // it keeps its own result
            return;
        }
        // The first run has nothing to compare with, so even an empty result is delivered.
        if (entry.last && *entry.last == rows)
            return;
        entry.last = std::move(rows);
        entry.watch.deliver(*entry.last);
    } catch (...) {
        if (entry.watch.fail)
            entry.watch.fail(std::current_exception());
    }
}

} // namespace tessaro
