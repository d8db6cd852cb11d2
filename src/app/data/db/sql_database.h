#pragma once

#include "core/util/async.h"
#include "core/util/owner_guard.h"
#include "core/util/resume_later.h"
#include "data/db/reply_mailbox.h"
#include "data/db/sql_connection.h"
#include "data/db/sql_watch.h"
#include "data/db/sql_worker.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace tessaro {

// Area tag of the database's log lines.
inline constexpr QStringView kDatabaseLogTag = u"[数据库]";

// A query to watch: the statement, its parameters and the tables it reads.
struct SqlQuery {
    QString sql;
    SqlParams params;
    QStringList tables;
    // Run (and delivered) before the other watches after a write: what the
    // user is looking at should not wait behind lists that are re-read and
    // re-sorted for the same write.
    bool first = false;
};

namespace detail {

template <typename R> struct CallState {
    // Written on the worker before the reply is posted.
    std::optional<Stored<R>> value;
    std::exception_ptr error;
    // Touched on the awaiting thread only.
    bool done = false;
    // The application went before the reply came: the caller ends.
    bool abandoned = false;
    std::coroutine_handle<> waiter;
    // Its place among the waiters the application's teardown ends.
    std::uint64_t teardownKey = 0;

    void complete()
    {
        done = true;
        forgetAtTeardown(std::exchange(teardownKey, 0));
        if (auto h = std::exchange(waiter, nullptr))
            h.resume();
    }
    void abandon()
    {
        abandoned = true;
        complete();
    }
};

// A small handle: QCoro may copy awaiters.
template <typename R> struct CallAwaiter {
    std::shared_ptr<CallState<R>> state;
    // Expires with the handle the call was made on.
    std::weak_ptr<const void> handle;

    bool await_ready() const noexcept { return state->done; }
    void await_suspend(std::coroutine_handle<> h)
    {
        state->waiter = h;
        // The reply comes as a queued call, which a loop that stops first
        // drops: the caller would stay suspended for good, with all it holds.
        state->teardownKey = endAtTeardown([weak = std::weak_ptr(state)] {
            if (const auto s = weak.lock())
                s->abandon();
        });
    }
    R await_resume()
    {
        // The handle went with its window while the call ran, or the
        // application before the reply: the caller's objects went too, so
        // it must not go on with the answer (nor read what the worker may
        // still be writing).
        if (state->abandoned || handle.expired())
            throw OwnerGone{};
        if (state->error)
            std::rethrow_exception(state->error);
        if constexpr (!std::is_void_v<R>)
            return std::move(*state->value);
    }
};

// After a caller's function: a transaction it left open is rolled back and
// the call fails, so it cannot leak into the next caller's statements.
void finishCall(SqlConnection& connection);

} // namespace detail

// A handle on a database file, used from one thread (a window's). Every
// handle on the same file shares the file's one worker and connection; the
// last handle (or watch) to go closes it, after the calls already made. A
// function run on the worker must not own a handle.
// Functions given to run() and transaction() execute on the worker; their
// result or exception comes back through co_await on the calling thread. A
// call still running when its handle goes is carried out, but its awaiter
// ends with OwnerGone instead of resuming with the answer.
class SqlDatabase {
public:
    // An empty path (its folder cannot be found): every call fails.
    explicit SqlDatabase(const QString& path, SqlWorker::OpenStep openStep = {});
    // A database that cannot be opened: every call fails with error.
    explicit SqlDatabase(std::exception_ptr error);
    ~SqlDatabase();
    SqlDatabase(const SqlDatabase&) = delete;
    SqlDatabase& operator=(const SqlDatabase&) = delete;

    // The file's path, as the worker registry knows it; empty when the
    // database could not be set up.
    [[nodiscard]] QString path() const;
    [[nodiscard]] bool sharesWorkerWith(const SqlDatabase& other) const
    {
        return worker_ && worker_ == other.worker_;
    }

    // The file's one T, shared by every handle on the file (a T of its own
    // for a database that could not be set up).
    template <typename T> [[nodiscard]] std::shared_ptr<T> shared() const
    {
        if (!worker_)
            return std::make_shared<T>();
        return std::static_pointer_cast<T>(
            worker_->attachment(typeid(T), [] { return std::shared_ptr<void>(std::make_shared<T>()); }));
    }

    // Runs fn(SqlConnection&) on the worker and returns its result. fn must
    // not touch objects of the calling thread.
    template <typename F> auto run(F fn) -> QCoro::Task<std::invoke_result_t<F&, SqlConnection&>>
    {
        using R = std::invoke_result_t<F&, SqlConnection&>;
        auto state = std::make_shared<detail::CallState<R>>();
        auto body = std::make_shared<F>(std::move(fn));
        post([state, body,
              mailbox = detail::ReplyMailbox::forCurrentThread()](SqlConnection& connection) {
            try {
                connection.ensureOpen();
                if constexpr (std::is_void_v<R>) {
                    (*body)(connection);
                    state->value.emplace();
                } else {
                    state->value.emplace((*body)(connection));
                }
                detail::finishCall(connection);
            } catch (...) {
                state->value.reset();
                state->error = std::current_exception();
            }
            mailbox->post([state] { state->complete(); });
        });
        detail::CallAwaiter<R> awaiter{std::move(state), alive_};
        co_return co_await awaiter;
    }

    // Runs fn inside one transaction (BEGIN IMMEDIATE ... COMMIT); an
    // exception rolls everything fn wrote back and reaches the caller.
    // Watchers see the transaction's writes once, after the commit.
    template <typename F>
    auto transaction(F fn) -> QCoro::Task<std::invoke_result_t<F&, SqlConnection&>>
    {
        return run([fn = std::move(fn)](SqlConnection& connection) mutable {
            return connection.transaction(fn);
        });
    }

    QCoro::Task<SqlRows> select(QString sql, SqlParams params = {});
    // Returns the number of rows changed.
    QCoro::Task<qint64> execute(QString sql, SqlParams params = {});

    // Watches a query. map runs on the worker and must only use the rows.
    template <typename T>
    [[nodiscard]] SqlWatch<T> watch(SqlQuery query, std::function<T(const SqlRows&)> map,
                                    std::function<void(const T&)> onChange = {})
    {
        SqlWatch<T> handle(
            startWatch(std::move(query), [map = std::move(map)](const SqlRows& rows) {
                return std::shared_ptr<const void>(std::make_shared<const T>(map(rows)));
            }));
        if (onChange)
            handle.onChange(std::move(onChange));
        return handle;
    }
    // The rows as records, through Record::fromRow.
    template <typename Record>
    [[nodiscard]] SqlWatch<QList<Record>>
    watchAs(SqlQuery query, std::function<void(const QList<Record>&)> onChange = {})
    {
        return watch<QList<Record>>(std::move(query), &rowsAs<Record>, std::move(onChange));
    }
    // The raw rows.
    [[nodiscard]] SqlWatch<SqlRows> watchRows(SqlQuery query)
    {
        return watch<SqlRows>(std::move(query), [](const SqlRows& rows) { return rows; });
    }

    // A watched query over the rows of one table that follows writes row by
    // row instead of running the whole query again. Both functions run on the
    // worker and share the follower's state: reset takes the rows of a whole
    // run, apply the rows that rowsSql (the query limited to the row ids of a
    // JSON list, bound after query's parameters) read for the changed ids
    // (an id without a row left the result). Each returns the new result,
    // or null when it did not change.
    template <typename T> struct RowFollower {
        std::function<std::shared_ptr<const T>(const SqlRows&)> reset;
        std::function<std::shared_ptr<const T>(const SqlRows&, const QList<qint64>&)> apply;
    };
    template <typename T>
    [[nodiscard]] SqlWatch<T> followRows(SqlQuery query, QString table, QString rowsSql,
                                         RowFollower<T> follower,
                                         std::function<void(const T&)> onChange = {})
    {
        RowRefresh refresh{std::move(table), std::move(rowsSql),
                           [apply = std::move(follower.apply)](
                               const SqlRows& rows, const QList<qint64>& changed) {
                               return std::shared_ptr<const void>(apply(rows, changed));
                           }};
        SqlWatch<T> handle(startWatch(
            std::move(query),
            [reset = std::move(follower.reset)](const SqlRows& rows) {
                return std::shared_ptr<const void>(reset(rows));
            },
            std::move(refresh)));
        if (onChange)
            handle.onChange(std::move(onChange));
        return handle;
    }

    // A watch that keeps its own result on the worker (a follower): step
    // runs there for the first result and on each rerun (SqlWatch::rerun;
    // changes null), and after each committed write to one of query.tables
    // (with what the write changed, row ids where known). It reads only what
    // it needs through the connection and returns the new result, or null
    // when there is nothing to deliver. query.sql is not run.
    template <typename T>
    using FollowStep = std::function<std::shared_ptr<const T>(SqlConnection&, const SqlChanges*)>;
    template <typename T>
    [[nodiscard]] SqlWatch<T> follow(SqlQuery query, FollowStep<T> step,
                                     std::function<void(const T&)> onChange = {})
    {
        SqlWatch<T> handle(startWatch(
            std::move(query), {}, {},
            [step = std::move(step)](SqlConnection& c, const SqlChanges* changes) {
                return std::shared_ptr<const void>(step(c, changes));
            }));
        if (onChange)
            handle.onChange(std::move(onChange));
        return handle;
    }

private:
    // A null result: nothing changed, nothing is delivered.
    using ErasedMap = std::function<std::shared_ptr<const void>(const SqlRows&)>;
    struct RowRefresh {
        QString table;
        QString rowsSql;
        std::function<std::shared_ptr<const void>(const SqlRows&, const QList<qint64>&)> apply;
    };
    using ErasedStep =
        std::function<std::shared_ptr<const void>(SqlConnection&, const SqlChanges*)>;
    void post(SqlWorker::Job job);
    std::unique_ptr<detail::WatchLink> startWatch(SqlQuery query, ErasedMap map,
                                                  std::optional<RowRefresh> refresh = {},
                                                  ErasedStep step = {});

    std::shared_ptr<SqlWorker> worker_;
    std::exception_ptr failure_;
    // Lives as long as this handle; calls in flight watch it.
    std::shared_ptr<const void> alive_ = std::make_shared<const bool>(true);
};

} // namespace tessaro
