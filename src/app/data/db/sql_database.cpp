/*
 * Carries calls and watches from a handle's thread to the worker that owns the SQLite connection,
 * and brings results back. One-off statements are wrapped as functions for run(), which queues
 * them through post(). A watch is assembled in startWatch(): typed callbacks arrive with their
 * results erased to shared_ptr<const void>, and each outcome returns through one mailbox to one
 * receiver. A handle holds either a worker or a stored failure, so calls and watches check the
 * failure before they use the worker.
 */
#include "data/db/sql_database.h"

#include "core/util/log.h"
#include "data/db/sql_error.h"

#include <sqlite3.h>

namespace tessaro {
namespace {

QString describe(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// What a screen may show of it: a database error's own words, without the
// statement the log line carries.
QString shownText(std::exception_ptr error)
{
    // Only a SqlError has a separate message; anything else goes through describe(), which
    // rethrows the exception being handled here to read its text.
    try {
        std::rethrow_exception(error);
    } catch (const SqlError& e) {
        return e.message();
    } catch (...) {
        return describe(std::current_exception());
    }
}

} // namespace

namespace detail {

void finishCall(SqlConnection& connection)
{
    // The connection is shared by every handle on the file, so a BEGIN without a COMMIT would take
    // in the next caller's writes. The throw lands in run()'s catch block, which drops the result
    // already stored and reports this error instead.
    if (!connection.inTransaction())
        return;
    connection.rollbackQuietly();
    throw SqlError(SQLITE_MISUSE, SQLITE_MISUSE,
                   QStringLiteral("a call left its transaction open; it was rolled back"));
}

} // namespace detail

SqlDatabase::SqlDatabase(const QString& path, SqlWorker::OpenStep openStep)
{
    if (path.isEmpty())
        failure_ = std::make_exception_ptr(
            SqlError(SQLITE_CANTOPEN, SQLITE_CANTOPEN,
                     QStringLiteral("no database file: the folder for it cannot be found")));
    else
        worker_ = SqlWorker::acquire(path, std::move(openStep));
}

SqlDatabase::SqlDatabase(std::exception_ptr error) : failure_(std::move(error)) {}

SqlDatabase::~SqlDatabase() = default;

QString SqlDatabase::path() const
{
    return worker_ ? worker_->path() : QString();
}

void SqlDatabase::post(SqlWorker::Job job)
{
    // worker_ is null whenever failure_ is set. run() is a coroutine, so what is thrown here
    // reaches the caller through its task.
    if (failure_)
        std::rethrow_exception(failure_);
    worker_->post(std::move(job));
}

QCoro::Task<SqlRows> SqlDatabase::select(QString sql, SqlParams params)
{
    return run([sql = std::move(sql), params = std::move(params)](SqlConnection& connection) {
        return connection.select(sql, params);
    });
}

QCoro::Task<qint64> SqlDatabase::execute(QString sql, SqlParams params)
{
    return run([sql = std::move(sql), params = std::move(params)](SqlConnection& connection) {
        return connection.execute(sql, params);
    });
}

std::unique_ptr<detail::WatchLink> SqlDatabase::startWatch(SqlQuery query, ErasedMap map,
                                                          std::optional<RowRefresh> refresh,
                                                          ErasedStep step)
{
    auto receiver = std::make_unique<SqlWatchReceiver>();
    // The link takes ownership of the receiver below, so the callbacks keep only this plain
    // pointer.
    SqlWatchReceiver* target = receiver.get();
    auto mailbox = std::make_shared<detail::ReplyMailbox>(target);
    auto link = std::make_unique<detail::WatchLink>(worker_, std::move(receiver), mailbox);

    auto fail = [mailbox, target](std::exception_ptr error) {
        // Both texts are made before posting, so the queued function carries strings and not the
        // exception.
        const QString logged = describe(error);
        const QString message = shownText(error);
        mailbox->post([target, logged, message] {
            logEvent(kDatabaseLogTag, QStringLiteral("监听查询出错：") + logged);
            target->reject(message);
        });
    };
    if (failure_) {
        fail(failure_);
        return link;
    }

    SqlWorker::Watch watch;
    watch.sql = std::move(query.sql);
    watch.params = std::move(query.params);
    watch.first = query.first;
    // Changed tables are reported in lower case, so a query naming "Messages" must be stored as
    // "messages" to match.
    for (const QString& table : std::as_const(query.tables))
        watch.tables.insert(table.toLower());
    const auto post = [mailbox, target](std::shared_ptr<const void> result) {
        if (!result)
            return; // unchanged
        // Read-only capture: Qt may destroy the posted function on either thread.
        mailbox->post([target, result = std::move(result)] { target->accept(result); });
    };
    // follow() passes an empty map, so this callback can only serve watches without a step.
    watch.deliver = [post, map = std::move(map)](const SqlRows& rows) { post(map(rows)); };
    if (refresh) {
        watch.refresh = SqlWorker::Watch::RowRefresh{
            refresh->table.toLower(), std::move(refresh->rowsSql),
            [post, apply = std::move(refresh->apply)](const SqlRows& rows,
                                                      const QList<qint64>& changed) {
                post(apply(rows, changed));
            }};
    }
    if (step) {
        watch.follow = [post, step = std::move(step)](SqlConnection& c, const SqlChanges* changes) {
            post(step(c, changes));
        };
    }
    watch.fail = std::move(fail);
    link->setId(worker_->addWatch(std::move(watch)));
    return link;
}

} // namespace tessaro
