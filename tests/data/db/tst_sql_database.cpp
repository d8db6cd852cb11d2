/*
 * Drives SqlDatabase against SQLite files in a temporary folder that is new for each test. Calls
 * are posted to the database's worker thread, awaited on the test's own thread, and judged by
 * their values, their exceptions or the deliveries of watches. Because jobs run in the order they
 * were posted, an empty job at the end of the queue serves as the point where earlier work has
 * settled, and the tests count deliveries only after it. The binary has two roles: main() normally
 * runs the suite, but with --end-before-the-reply it becomes the child process of one test, which
 * destroys its application while a reply is pending.
 */
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "data/db/sql_database.h"
#include "data/db/sql_error.h"
#include "db_test_util.h"
#include "log_capture.h"
#include "task_probe.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <cstdio>
#include <memory>
#include <vector>

using namespace tessaro;
using tessaro::test::awaitTask;
using tessaro::test::TaskProbe;

namespace {

// IF NOT EXISTS lets the open step run again on a file that already has its tables, as the tests
// that reopen a file do. The default of 0 for n lets inserts give a name alone.
const QString kSchema =
    QStringLiteral("CREATE TABLE IF NOT EXISTS items (id INTEGER PRIMARY KEY, name TEXT NOT NULL, "
                   "n INTEGER NOT NULL DEFAULT 0);"
                   "CREATE TABLE IF NOT EXISTS other (id INTEGER PRIMARY KEY, v TEXT)");

void createSchema(SqlConnection& c)
{
    c.executeScript(kSchema);
}

// Keeps the order of the rows, so a caller that compares lists needs an ORDER BY. The query must
// return a column called name; no rows give an empty list. Watches use it to turn rows into their
// result.
QStringList namesOf(const SqlRows& rows)
{
    QStringList names;
    for (const SqlRow& row : rows)
        names.append(row.text(QStringLiteral("name")));
    return names;
}

// The child process of aReplyTheLoopNeverDeliversEndsItsCaller: a call's
// reply is on its way when the application ends, and its loop never turns
// again. Prints whether the caller's frame was freed with the application.
int endBeforeTheReply(int argc, char** argv)
{
    // Declared before db so that it is destroyed after it: the file is closed before its folder is
    // removed.
    const QTemporaryDir dir;
    SqlDatabase db(dir.filePath(QStringLiteral("db.sqlite")), createSchema);
    // Held by the caller's frame alone: it expires when the frame is freed.
    auto inFrame = std::make_shared<int>();
    const std::weak_ptr<int> frame = inFrame;
    QSemaphore ran;
    // The unnamed parameter is still moved into the coroutine's frame, which ties the int's
    // lifetime to that frame. The captures live in the closure instead, so the closure must
    // outlive the suspended coroutine and is declared outside the block below.
    auto caller = [&db, &ran](std::shared_ptr<int>) -> QCoro::Task<> {
        co_await db.run([&ran](SqlConnection&) { ran.release(); });
    };
    {
        QCoreApplication app(argc, argv);
        // Moved, not copied: a strong reference left here would keep the weak pointer from
        // expiring even after the frame is freed.
        spawn(caller(std::move(inFrame)), QStringLiteral("[测试]"));
        // Waits for the job on the worker without turning the event loop. Handling events here
        // could deliver the reply and let the caller finish normally, and the case would be lost.
        // The application is destroyed at the closing brace.
        ran.acquire();
    }
    std::fputs(frame.expired() ? "freed\n" : "still suspended\n", stdout);
    // Gets the word out before the locals, db among them, are torn down on return.
    std::fflush(stdout);
    return 0;
}

} // namespace

class TestSqlDatabase : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;

    // The same path throughout one test, so two handles made from it name one file.
    QString file() const { return dir_->filePath(QStringLiteral("db.sqlite")); }

    // Every job posted before this one has run, and every reply or delivery
    // they posted to this thread has been handled.
    static void barrier(SqlDatabase& db)
    {
        // The job's place in the queue is what counts, not its content. With several handles on
        // one file, any of them will do, since they share a worker.
        awaitTask(db.run([](SqlConnection&) {}));
    }

    // Gives the statement, no parameters, and the table whose commits make a watch run again.
    // Ordering by id keeps the names in insertion order when ids are assigned automatically.
    static SqlQuery itemsQuery()
    {
        return {
            QStringLiteral("SELECT name FROM items ORDER BY id"), {}, {QStringLiteral("items")}};
    }

private slots:
    // Qt Test calls this before each test, so no rows carry over from one to the next.
    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
    }
    // The test's local databases are already destroyed at this point, so the folder goes after its
    // users.
    void cleanup() { dir_.reset(); }

    void runsOnTheWorkerAndResumesOnTheCallersThread()
    {
        SqlDatabase db(file(), createSchema);
        QThread* caller = QThread::currentThread();
        QThread* ranOn = nullptr;
        QThread* resumedOn = nullptr;
        // The lambda captures by reference and its closure must live until the coroutine ends, so
        // it is a named local and not a temporary.
        auto body = [&]() -> QCoro::Task<qint64> {
            const qint64 id = co_await db.run([&ranOn](SqlConnection& c) {
                ranOn = QThread::currentThread();
                c.execute(QStringLiteral("INSERT INTO items (name) VALUES (?)"),
                          {QStringLiteral("a")});
                // Read in the same job as the insert: in a job of its own, another insert could
                // run in between and change the answer.
                return c.lastInsertRowId();
            });
            resumedOn = QThread::currentThread();
            co_return id;
        };
        // The first row of an empty table gets id 1.
        QCOMPARE(awaitTask(body()), 1);
        QVERIFY(ranOn != nullptr);
        QVERIFY(ranOn != caller);
        QCOMPARE(resumedOn, caller);
        const SqlRows rows = awaitTask(db.select(QStringLiteral("SELECT name FROM items")));
        QCOMPARE(namesOf(rows), QStringList{"a"});
    }

    void callsRunInTheOrderTheyWereMade()
    {
        SqlDatabase db(file(), createSchema);
        std::vector<QCoro::Task<qint64>> calls;
        // All twenty calls are made before the first is awaited, so they queue up together.
        // Awaiting each inside the loop would force the order and prove nothing.
        for (int i = 0; i < 20; ++i)
            calls.push_back(db.execute(QStringLiteral("INSERT INTO items (name) VALUES (?)"),
                                       {QString::number(i)}));
        // Each value is the number of rows the statement changed.
        for (auto& call : calls)
            QCOMPARE(awaitTask(std::move(call)), 1);
        QStringList expected;
        for (int i = 0; i < 20; ++i)
            expected.append(QString::number(i));
        // Ids grow with each insert, so reading by id gives the order of execution: 0, 1, 2 up to
        // 19.
        QCOMPARE(namesOf(awaitTask(db.select(itemsQuery().sql))), expected);
    }

    void exceptionsTravelBackThroughCoAwait()
    {
        SqlDatabase db(file(), createSchema);
        // Caught by hand because the test looks into the exception. Both rows ask for id 1, so the
        // second breaks the primary key, which also counts as a unique violation.
        try {
            awaitTask(db.execute(
                QStringLiteral("INSERT INTO items (id, name) VALUES (1, 'a'), (1, 'b')")));
            QFAIL("the duplicate key was accepted");
        } catch (const SqlError& e) {
            QVERIFY(e.isUniqueViolation());
        }
        // An exception that has nothing to do with SQL keeps its type on the way back. The
        // explicit int return type is needed because the body only throws.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, awaitTask(db.run([](SqlConnection&) -> int {
                                     throw std::logic_error("mine");
                                 })));
        // The worker goes on after a failed call.
        QCOMPARE(awaitTask(db.execute(QStringLiteral("INSERT INTO items (name) VALUES ('ok')"))),
                 1);
    }

    void transactionRollsBackOnException()
    {
        SqlDatabase db(file(), createSchema);
        awaitTask(db.execute(QStringLiteral("INSERT INTO items (name) VALUES ('before')")));
        auto watch = db.watchRows(itemsQuery());
        // Connecting after the watch is made loses nothing: the first delivery is handled on this
        // thread, during the barrier that follows.
        QSignalSpy delivered(watch.notifier(), &SqlWatchReceiver::delivered);
        barrier(db);
        QCOMPARE(delivered.size(), 1);
        QVERIFY_THROWS_EXCEPTION(
            std::runtime_error, awaitTask(db.transaction([](SqlConnection& c) {
                c.execute(QStringLiteral("INSERT INTO items (name) VALUES ('lost 1')"));
                c.execute(QStringLiteral("INSERT INTO items (name) VALUES ('lost 2')"));
                throw std::runtime_error("abort");
            })));
        barrier(db);
        QCOMPARE(namesOf(awaitTask(db.select(itemsQuery().sql))), QStringList{"before"});
        QCOMPARE(delivered.size(), 1); // nothing was committed, nothing announced
    }

    void aCallThatLeavesATransactionOpenFailsAndIsRolledBack()
    {
        SqlDatabase db(file(), createSchema);
        // The script begins a transaction and never commits it, so the call must fail even though
        // each statement succeeded.
        QVERIFY_THROWS_EXCEPTION(SqlError, awaitTask(db.run([](SqlConnection& c) {
                                     c.executeScript(QStringLiteral(
                                         "BEGIN; INSERT INTO items (name) VALUES ('dangling')"));
                                 })));
        QVERIFY(awaitTask(db.select(itemsQuery().sql)).isEmpty());
        // SQLite refuses a BEGIN inside an open transaction, so this would fail if the dangling
        // one were still there. The job's own value, one changed row, comes back through
        // transaction().
        QCOMPARE(awaitTask(db.transaction([](SqlConnection& c) {
                     return c.execute(QStringLiteral("INSERT INTO items (name) VALUES ('next')"));
                 })),
                 1);
    }

    void watchDeliversFirstThenAfterCommitsThatChangeItsResult()
    {
        SqlDatabase db(file(), createSchema);
        QList<QStringList> seen;
        auto watch = db.watch<QStringList>(
            itemsQuery(), namesOf, [&seen](const QStringList& names) { seen.append(names); });
        QSignalSpy delivered(watch.notifier(), &SqlWatchReceiver::delivered);
        barrier(db);
        // An empty table has a result too: one delivery, holding an empty list.
        QCOMPARE(seen, QList<QStringList>{{}});

        awaitTask(db.execute(QStringLiteral("INSERT INTO items (name) VALUES ('a')")));
        barrier(db);
        QCOMPARE(seen, (QList<QStringList>{{}, {"a"}}));
        QCOMPARE(*watch.latest(), QStringList{"a"});

        // A commit to its table that leaves the result as it was.
        awaitTask(db.execute(QStringLiteral("UPDATE items SET n = n + 1")));
        barrier(db);
        QCOMPARE(seen.size(), 2);

        // One transaction, one delivery with the whole new list.
        awaitTask(db.transaction([](SqlConnection& c) {
            c.execute(QStringLiteral("INSERT INTO items (name) VALUES ('b')"));
            c.execute(QStringLiteral("INSERT INTO items (name) VALUES ('c')"));
            c.execute(QStringLiteral("DELETE FROM items WHERE name = 'a'"));
        }));
        barrier(db);
        // The lists in between, a b and then a b c, are not delivered.
        QCOMPARE(seen.size(), 3);
        QCOMPARE(seen.last(), (QStringList{"b", "c"}));

        // Emptying the table in one statement is a change too.
        awaitTask(db.execute(QStringLiteral("DELETE FROM items")));
        // SQLite may clear a table without visiting its rows when DELETE has no WHERE, so this
        // write needs a case apart from row-by-row changes.
        barrier(db);
        QCOMPARE(seen.size(), 4);
        QCOMPARE(seen.last(), QStringList{});
        // The signal keeps step with the callback: empty, a, b c, empty make four.
        QCOMPARE(delivered.size(), 4);
    }

    // The watch names its table ITEMS while the writes say items, so the last step also shows that
    // the match ignores case.
    void watchRunsAgainOnlyForItsOwnTables()
    {
        SqlDatabase db(file(), createSchema);
        // random() makes every run's result new, so each run shows as a delivery.
        auto watch = db.watchRows({QStringLiteral("SELECT random() AS r, COUNT(*) AS n FROM items"),
                                   {},
                                   {QStringLiteral("ITEMS")}});
        QSignalSpy delivered(watch.notifier(), &SqlWatchReceiver::delivered);
        barrier(db);
        QCOMPARE(delivered.size(), 1);

        // Three writes that must not wake the watch: one to another table, one that matches no
        // row, and one that is rolled back. A single barrier after them suffices, as a delivery
        // from any would raise the count.
        awaitTask(db.execute(QStringLiteral("INSERT INTO other (v) VALUES ('x')")));
        awaitTask(
            db.execute(QStringLiteral("UPDATE items SET n = 1 WHERE id = 42"))); // no row changed
        QVERIFY_THROWS_EXCEPTION(
            std::runtime_error, awaitTask(db.transaction([](SqlConnection& c) {
                c.execute(QStringLiteral("INSERT INTO items (name) VALUES ('gone')"));
                throw std::runtime_error("rolled back");
            })));
        barrier(db);
        QCOMPARE(delivered.size(), 1);

        awaitTask(db.execute(QStringLiteral("INSERT INTO items (name) VALUES ('x')")));
        barrier(db);
        QCOMPARE(delivered.size(), 2);
    }

    // After a write, a watch marked first runs and is delivered before the
    // watches added earlier without the mark; the rest keep the order they
    // were added in.
    void aWatchMarkedFirstIsDeliveredBeforeTheOthers()
    {
        SqlDatabase db(file(), createSchema);
        QStringList order;
        // The callback outlives this call, so it keeps its own copy of name and refers only to the
        // outer list. The returned watch has to be held, since destroying it stops it.
        const auto watching = [&](const QString& name, bool first) {
            SqlQuery query = itemsQuery();
            query.first = first;
            return db.watch<QStringList>(std::move(query), namesOf,
                                         [&order, name](const QStringList&) { order.append(name); });
        };
        auto list = watching(QStringLiteral("list"), false);
        auto counts = watching(QStringLiteral("counts"), false);
        auto chat = watching(QStringLiteral("chat"), true);
        barrier(db);
        // The mark does not affect the first runs, which follow the order of creation. It counts
        // once a write makes several watches run again.
        QCOMPARE(order, (QStringList{"list", "counts", "chat"}));

        order.clear();
        awaitTask(db.execute(QStringLiteral("INSERT INTO items (name) VALUES ('a')")));
        barrier(db);
        QCOMPARE(order, (QStringList{"chat", "list", "counts"}));
    }

    // A followed watch reads only the rows a write changed, and its result
    // stays the one a full read gives, whatever the writes.
    void aFollowedWatchReadsOnlyTheChangedRows()
    {
        SqlDatabase db(file(), createSchema);
        struct Seen {
            int resets = 0;
            QList<QList<qint64>> applied; // the changed row ids of each refresh
        };
        auto seen = std::make_shared<Seen>(); // written on the worker, read after a barrier
        // A QMap keeps its keys sorted, so values() gives the names by id, the same order as the
        // full read used for comparison.
        auto names = std::make_shared<QMap<qint64, QString>>(); // the worker's copy
        // Builds a new list for each refresh, so a result already handed to the test's thread is
        // never altered by the worker.
        const auto result = [names] {
            return std::make_shared<const QStringList>(names->values());
        };
        // The first function gets the whole result and rebuilds the map. The second gets the ids a
        // write changed and those of their rows that still match, and patches the map.
        SqlDatabase::RowFollower<QStringList> follower{
            [seen, names, result](const SqlRows& rows) {
                ++seen->resets;
                names->clear();
                for (const SqlRow& row : rows)
                    names->insert(row.int64(QStringLiteral("id")), row.text(QStringLiteral("name")));
                return result();
            },
            [seen, names, result](const SqlRows& rows, const QList<qint64>& changed) {
                seen->applied.append(changed);
                // Drops every changed id before adding the rows that came back, so one that was
                // deleted or no longer matches disappears. When row 1 gets n = -1, changed is {1}
                // and rows is empty, so 'a' goes.
                for (const qint64 id : changed)
                    names->remove(id);
                for (const SqlRow& row : rows)
                    names->insert(row.int64(QStringLiteral("id")), row.text(QStringLiteral("name")));
                return result();
            }};
        // The second statement repeats the condition of the first and narrows it to the changed
        // ids, which json_each unpacks from a JSON array such as [1,2,3]. Both conditions must
        // agree, or the patched result would drift from a full read.
        auto watch = db.followRows<QStringList>(
            {QStringLiteral("SELECT id, name FROM items WHERE n >= ?"), {0},
             {QStringLiteral("items"), QStringLiteral("other")}},
            QStringLiteral("items"),
            QStringLiteral("SELECT id, name FROM items WHERE n >= ? AND id IN (SELECT value FROM "
                           "json_each(?))"),
            follower);
        const auto full = [&db] {
            return namesOf(awaitTask(db.select(
                QStringLiteral("SELECT name FROM items WHERE n >= 0 ORDER BY id"))));
        };
        barrier(db);
        QCOMPARE(*watch.latest(), QStringList{});

        awaitTask(db.execute(QStringLiteral("INSERT INTO items (id, name) VALUES (1, 'a'), (2, "
                                            "'b'), (3, 'c')")));
        awaitTask(db.execute(QStringLiteral("UPDATE items SET name = 'B' WHERE id = 2")));
        // Leaves the result: a changed id without a row.
        awaitTask(db.execute(QStringLiteral("UPDATE items SET n = -1 WHERE id = 1")));
        barrier(db);
        QCOMPARE(*watch.latest(), full());
        QCOMPARE(seen->resets, 1);
        // The single reset is the initial read. Each write then had its own refresh, taking the
        // map from a b c to a B c and then to B c.
        QCOMPARE(seen->applied, (QList<QList<qint64>>{{1, 2, 3}, {2}, {1}}));

        // Emptied in one statement, or another watched table changed: read whole.
        awaitTask(db.execute(QStringLiteral("INSERT INTO other (v) VALUES ('x')")));
        barrier(db);
        // No ids of items can explain a change in other, so the follower starts over from the full
        // query.
        QCOMPARE(seen->resets, 2);
        awaitTask(db.execute(QStringLiteral("DELETE FROM items")));
        barrier(db);
        QCOMPARE(seen->resets, 3);
        QCOMPARE(*watch.latest(), QStringList{});
    }

    void destroyingAWatchStopsIt()
    {
        SqlDatabase db(file(), createSchema);
        int calls = 0;
        // Held through a pointer so that the test can destroy it between two writes.
        auto watch = std::make_unique<SqlWatch<QStringList>>(db.watch<QStringList>(
            itemsQuery(), namesOf, [&calls](const QStringList&) { ++calls; }));
        barrier(db);
        QCOMPARE(calls, 1);
        // The write's delivery is already on its way when the watch ends.
        awaitTask(db.run([](SqlConnection& c) {
                        c.execute(QStringLiteral("INSERT INTO items (name) VALUES ('a')"));
                    }).then([&watch] { watch.reset(); }));
        // Covers a write made after the watch is gone, besides the delivery that was pending when
        // it ended.
        awaitTask(db.execute(QStringLiteral("INSERT INTO items (name) VALUES ('b')")));
        barrier(db);
        QCOMPARE(calls, 1);
    }

    void aWatchMayEndItselfFromItsCallback()
    {
        SqlDatabase db(file(), createSchema);
        // Declared empty first so that the callback can refer to it. The assignment is complete
        // before the callback can run, because deliveries wait for the barrier below.
        SqlWatch<QStringList> watch;
        int calls = 0;
        watch = db.watch<QStringList>(itemsQuery(), namesOf, [&](const QStringList&) {
            ++calls;
            watch.cancel();
        });
        barrier(db);
        awaitTask(db.execute(QStringLiteral("INSERT INTO items (name) VALUES ('a')")));
        barrier(db);
        QCOMPARE(calls, 1);
        QVERIFY(!watch.isActive());
    }

    void aFailingWatchLogsAndKeepsItsLastResult()
    {
        // Created before the database so that it catches what the worker logs, and destroyed after
        // it.
        test::LogCapture log;
        SqlDatabase db(file(), createSchema);
        auto watch = db.watchRows(
            {QStringLiteral("SELECT * FROM missing"), {}, {QStringLiteral("missing")}});
        QSignalSpy failed(watch.notifier(), &SqlWatchReceiver::failed);
        barrier(db);
        QCOMPARE(failed.size(), 1);
        // No run has succeeded, so there is no earlier result to hold and latest() is null.
        QVERIFY(watch.latest() == nullptr);
        // Screens show the failure: its words, not the statement, which the
        // log keeps.
        QCOMPARE(failed.first().first().toString(), QStringLiteral("no such table: missing"));
        const QStringList lines = log.linesContaining(QStringLiteral("[数据库]"));
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().contains(QStringLiteral("SELECT * FROM missing")));
    }

    void handlesOnOneFileShareOneWorker()
    {
        auto first = std::make_unique<SqlDatabase>(file(), createSchema);
        // The second handle names the same file differently.
        SqlDatabase second(dir_->path() + QStringLiteral("/./db.sqlite"), createSchema);
        SqlDatabase elsewhere(dir_->filePath(QStringLiteral("other.sqlite")), createSchema);
        // Sharing goes by the file meant, not by the spelling of its path: the extra /./ makes no
        // difference.
        QVERIFY(first->sharesWorkerWith(second));
        QVERIFY(!first->sharesWorkerWith(elsewhere));

        // Without a callback the result is read through latest().
        auto watch = second.watch<QStringList>(itemsQuery(), namesOf);
        QSignalSpy delivered(watch.notifier(), &SqlWatchReceiver::delivered);
        barrier(second);
        awaitTask(first->execute(QStringLiteral("INSERT INTO items (name) VALUES ('from first')")));
        barrier(second);
        // The empty first result, then the row written through the other handle.
        QCOMPARE(delivered.size(), 2);
        QCOMPARE(*watch.latest(), QStringList{"from first"});

        // The first user leaving does not close the file for the second.
        first.reset();
        QCOMPARE(awaitTask(second.execute(
                     QStringLiteral("INSERT INTO items (name) VALUES ('still open')"))),
                 1);
    }

    void theOpenStepRunsOncePerOpening()
    {
        int opened = 0;
        // Counts on the worker; the test reads the number only after a barrier, when the step has
        // finished.
        auto step = [&opened](SqlConnection& c) {
            ++opened;
            createSchema(c);
        };
        {
            SqlDatabase a(file(), step);
            SqlDatabase b(file(), step);
            barrier(a);
            barrier(b);
            QCOMPARE(opened, 1);
        }
        // Both handles are gone, so the file was closed and this is a new opening, which runs the
        // step again.
        SqlDatabase again(file(), step);
        barrier(again);
        QCOMPARE(opened, 2);
    }

    void closingRunsTheCallsAlreadyMade()
    {
        {
            SqlDatabase db(file(), createSchema);
            // Dropping the returned tasks does not cancel the calls. The handle is destroyed right
            // after the loop, when inserts may still be queued, and all 50 must reach the file.
            for (int i = 0; i < 50; ++i)
                (void)db.execute(QStringLiteral("INSERT INTO items (name) VALUES (?)"),
                                 {QString::number(i)});
        }
        SqlDatabase reopened(file(), createSchema);
        QCOMPARE(awaitTask(reopened.select(itemsQuery().sql)).size(), 50);
    }

    // A handle goes with its window while its call runs: the call is carried
    // out, but its caller must not go on with the answer.
    void aCallWhoseHandleWentEndsWithOwnerGone()
    {
        // Shares the worker and keeps it running after the other handle goes, so there is still a
        // queue to wait on and a way to read the table.
        SqlDatabase keeper(file(), createSchema);
        barrier(keeper);
        auto db = std::make_unique<SqlDatabase>(file(), createSchema);
        bool resumed = false;
        auto insert = [&]() -> QCoro::Task<> {
            co_await db->execute(QStringLiteral("INSERT INTO items (name) VALUES ('late')"));
            resumed = true;
        };
        TaskProbe<> call(insert());
        // No events are handled between the call and this line, so the reply cannot have resumed
        // the caller yet.
        db.reset();
        barrier(keeper);
        QVERIFY(call.done());
        QVERIFY(call.failedWith<OwnerGone>());
        QVERIFY(!resumed);
        // The row is there: losing the handle ends the waiting caller, not the write.
        QCOMPARE(awaitTask(keeper.select(itemsQuery().sql)).size(), 1);
    }

    // The reply of a call comes back as a queued call, which a loop that
    // stops first drops: the application's end still ends the caller, so its
    // frame does not outlive it.
    void aReplyTheLoopNeverDeliversEndsItsCaller()
    {
        QProcess child;
        // Starts this same binary in its other role. A separate process is needed because the
        // suite's own application must stay alive.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--end-before-the-reply")});
        QVERIFY(child.waitForFinished(60'000));
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()).split(u'\n').first(),
                 QStringLiteral("freed"));
    }

    // An empty path gives no file to open; in the other row the path runs through blocker, which
    // is a plain file and so cannot hold a database.
    void aDatabaseThatCannotOpenFailsEveryCall_data()
    {
        QTest::addColumn<bool>("emptyPath");
        QTest::newRow("no folder") << true;
        QTest::newRow("folder is a file") << false;
    }
    void aDatabaseThatCannotOpenFailsEveryCall()
    {
        QFETCH(bool, emptyPath);
        QFile blocker(dir_->filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        test::LogCapture log;
        SqlDatabase db(emptyPath ? QString() : dir_->filePath(QStringLiteral("blocker/db.sqlite")),
                       createSchema);
        QVERIFY_THROWS_EXCEPTION(SqlError, awaitTask(db.select(QStringLiteral("SELECT 1"))));
        QVERIFY_THROWS_EXCEPTION(SqlError, awaitTask(db.run([](SqlConnection&) {})));
        auto watch = db.watchRows(itemsQuery());
        QSignalSpy failed(watch.notifier(), &SqlWatchReceiver::failed);
        // Waits for the signal because barrier() would itself throw here: its call fails like the
        // others.
        QVERIFY(failed.wait());
        // Two calls and a watch failed, yet the failure to open is logged once.
        QCOMPARE(log.linesContaining(QStringLiteral("[数据库]")).size(), 1);
    }

    // The exception of the open step comes out of the awaited call, not out of the constructor,
    // which returns normally.
    void aFailingOpenStepFailsEveryCall()
    {
        SqlDatabase db(file(),
                       [](SqlConnection&) { throw std::runtime_error("schema step failed"); });
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 awaitTask(db.select(QStringLiteral("SELECT 1"))));
    }
};

int main(int argc, char** argv)
{
    // Checked before the application below is created: the child makes and destroys its own, and
    // only one may exist at a time.
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--end-before-the-reply") == 0)
            return endBeforeTheReply(argc, argv);
    QCoreApplication app(argc, argv);
    TestSqlDatabase test;
    // Passes the arguments on, so single tests can be picked by name on the command line.
    return QTest::qExec(&test, argc, argv);
}
#include "tst_sql_database.moc"
