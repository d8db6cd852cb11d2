#pragma once

#include "data/db/sql_row.h"
#include "data/db/sql_table.h"
#include "data/db/sql_value.h"

#include <QByteArrayList>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;

namespace tessaro {

class SqlBoundTexts;

enum class IdMatch { In, NotIn };

// What committed writes changed: the tables (lower case), and for each table
// whose changed rows are all known, their row ids (in the order written, a
// row may repeat). A table changed without naming its rows (a DELETE without
// WHERE) or in more than SqlConnection::kChangedRowsKept rows has no entry in
// rows.
//
// A table whose changes are kept by one of its columns
// (SqlConnection::keepChangesBy) also has an entry in byKey, however many
// rows changed: each value that column held in a changed row, before or
// after the change, with the ids of those rows. A reader of one value's rows
// (one conversation's messages) learns from it whether a write touched them
// at all, and which. A table changed in a way that did not tell its rows
// has no entry there either.
struct SqlChanges {
    QSet<QString> tables;
    QHash<QString, QList<qint64>> rows;
    QHash<QString, QHash<QString, QList<qint64>>> byKey;

    [[nodiscard]] bool isEmpty() const { return tables.isEmpty(); }
};

// One SQLite connection, used from one thread at a time (the database
// worker's, or a test's). It reuses prepared statements by their SQL text,
// binds every value, reads rows by column name and keeps track of the tables
// that committed writes changed, so watched queries can run again.
class SqlConnection {
public:
    SqlConnection() = default;
    ~SqlConnection();
    SqlConnection(const SqlConnection&) = delete;
    SqlConnection& operator=(const SqlConnection&) = delete;

    // Opens (creating) the file in WAL mode with a busy time-out. Throws SqlError.
    void open(const QString& path);
    // Marks the connection unusable: every later statement throws error.
    void failOpen(std::exception_ptr error);
    void close();
    [[nodiscard]] bool isOpen() const { return db_ != nullptr; }
    // Throws the opening's failure, or SqlError when the connection is closed.
    void ensureOpen() const;
    [[nodiscard]] const QString& path() const { return path_; }

    // Runs one statement and returns its rows (none for a write).
    SqlRows select(const QString& sql, const SqlParams& params = {});
    std::optional<SqlRow> selectOne(const QString& sql, const SqlParams& params = {});
    template <typename Record>
    QList<Record> selectAs(const QString& sql, const SqlParams& params = {})
    {
        return rowsAs<Record>(select(sql, params));
    }
    // Steps a read, handing the first column of each row as text to fn (the
    // view lasts for the call only) until fn returns false or the rows end.
    // No row is kept: for reads that stop at a limit of their own.
    void forEachText(const QString& sql, const SqlParams& params,
                     const std::function<bool(QStringView)>& fn);
    // Steps a read, handing each row to fn as it comes, read in place from
    // the statement: fn reads it (or keeps toRow()) during the call. For
    // reads that turn every row into a model at once, without keeping the
    // rows.
    void forEachRow(const QString& sql, const SqlParams& params,
                    const std::function<void(const SqlStepRow&)>& fn);
    // Runs one statement and returns the number of rows it changed.
    qint64 execute(const QString& sql, const SqlParams& params = {});
    // Runs several statements without parameters (schema scripts). Not cached.
    void executeScript(const QString& sql);
    [[nodiscard]] qint64 lastInsertRowId() const;

    // Inserts one row after checking the values against the table. Returns
    // the new row id (with OnConflict::UpdateAll, only when a row was added).
    qint64 insert(const SqlTable& table, const SqlAssignments& values,
                  OnConflict onConflict = OnConflict::Fail);
    // Writes the given columns into the rows whose keyColumn equals key and
    // returns the number of rows changed. No values: 0, and no SQL runs.
    qint64 update(const SqlTable& table, const SqlAssignments& values, const QString& keyColumn,
                  const SqlValue& key);
    // Deletes the rows whose column is (or is not) one of the ids of a
    // jsonIdList. Returns the number of rows deleted.
    qint64 deleteByIds(const SqlTable& table, const QString& column, const SqlValue& jsonIds,
                       IdMatch match = IdMatch::In);

    // The same with the values placed by column, as companions give them.
    qint64 insertColumns(const SqlTable& table, const SqlColumnValues& values,
                         OnConflict onConflict = OnConflict::Fail);
    qint64 updateColumns(const SqlTable& table, const SqlColumnValues& values,
                         const QString& keyColumn, const SqlValue& key);

    // The same for companion records (Companion::table(), toColumnValues()).
    template <typename Companion>
    qint64 insert(const Companion& companion, OnConflict onConflict = OnConflict::Fail)
    {
        return insertColumns(Companion::table(), companion.toColumnValues(), onConflict);
    }
    template <typename Companion>
    qint64 update(const Companion& companion, const QString& keyColumn, const SqlValue& key)
    {
        return updateColumns(Companion::table(), companion.toColumnValues(), keyColumn, key);
    }

    // Runs fn inside BEGIN IMMEDIATE ... COMMIT, or inside a savepoint when a
    // transaction is already open. An exception from fn rolls back what fn
    // wrote and goes on to the caller.
    template <typename F> auto transaction(F&& fn) -> std::invoke_result_t<F&, SqlConnection&>
    {
        Transaction scope(*this);
        if constexpr (std::is_void_v<std::invoke_result_t<F&, SqlConnection&>>) {
            fn(*this);
            scope.commit();
        } else {
            auto result = fn(*this);
            scope.commit();
            return result;
        }
    }
    [[nodiscard]] bool inTransaction() const;
    // Rolls back a transaction left open (after a failure); never throws.
    void rollbackQuietly() noexcept;

    // The virtual machine steps of every statement this connection ran: the
    // work SQLite did for them, counted alike on any machine and under any
    // load (for tests that a cost does not grow with what is stored).
    [[nodiscard]] quint64 stepsRun() const { return stepsRun_; }

    [[nodiscard]] int userVersion();
    void setUserVersion(int version);

    // Lower-case names of the tables that committed writes changed since the
    // last call.
    [[nodiscard]] QSet<QString> takeChangedTables();
    // The same, with the row ids where they are known.
    [[nodiscard]] SqlChanges takeChanges();
    // Past this many changed rows of one table a transaction's row ids are
    // not kept: reading the rows again would cost more than the whole query.
    static constexpr int kChangedRowsKept = 256;
    // From now on the changes of table are kept by the values of column as
    // well (SqlChanges::byKey), whatever the writes: a DELETE without WHERE
    // on this connection then goes row by row, each row told. The table must
    // exist. Throws SqlError.
    void keepChangesBy(const QString& table, const QString& column);

    // How many prepared statements are kept for reuse.
    static constexpr int kStatementCacheSize = 128;
    [[nodiscard]] int cachedStatementCount() const { return int(cache_.size()); }

private:
    class Transaction {
    public:
        explicit Transaction(SqlConnection& connection);
        ~Transaction();
        void commit();

    private:
        SqlConnection& connection_;
        int depth_;
        bool done_ = false;
    };

    struct Cached {
        sqlite3_stmt* statement = nullptr;
        QStringList writes; // tables the statement may change
        quint64 lastUse = 0;
    };

    sqlite3* handle() const;
    Cached& prepareCached(const QString& sql);
    // Prepares the first statement of [begin, end) and records the tables it may
    // write; tail (when given) receives where the next statement starts.
    sqlite3_stmt* prepare(const char* begin, const char* end, bool persistent, const char** tail,
                          QStringList* writes, const QString& sql);
    // Text and blob values are bound in place: texts keeps the texts' UTF-8
    // and blobs are read from params, so both must outlive the statement's
    // reset.
    void bind(sqlite3_stmt* statement, const SqlParams& params, const QString& sql,
              SqlBoundTexts& texts);
    // Steps the statement to its end, collecting rows when rows is given.
    void run(sqlite3_stmt* statement, const QStringList& writes, const QString& sql, SqlRows* rows);
    [[noreturn]] void fail(const QString& sql) const;
    void evictIfFull();

    static int authorize(void* self, int action, const char* a, const char* b, const char* db,
                         const char* trigger);
    static void rowChanged(void* self, int op, const char* db, const char* table, long long rowid);
    // SQLite's pre-update hook: what a keyed table's row holds in its key
    // column before and after the change.
    static void rowChanging(void* self, sqlite3* db, int op, const char* schema, const char* table,
                            long long oldRowid, long long newRowid);
    static void rolledBack(void* self);

    // Generated statement texts by table, column set and kind, so a page of
    // rows builds its text once.
    struct GeneratedKey {
        QString table;
        SqlTable::ColumnSet columns;
        int kind; // OnConflict for inserts; -1 - key column index for updates
        bool operator==(const GeneratedKey&) const = default;
    };
    friend size_t qHash(const GeneratedKey& key, size_t seed)
    {
        return qHashMulti(seed, key.table, key.columns, key.kind);
    }
    const QString& generated(const GeneratedKey& key, const std::function<QString()>& make);

    sqlite3* db_ = nullptr;
    QHash<GeneratedKey, QString> generated_;
    QString path_;
    std::exception_ptr openError_;
    QHash<QString, Cached> cache_;
    quint64 useCounter_ = 0;
    QStringList* authSink_ = nullptr;
    // The changes of one table. The entries stay for the connection's life,
    // so the update hook, called for every row, never allocates: it finds
    // its table by name and appends to a list that keeps its capacity.
    struct TableChanges {
        QByteArray name; // as SQLite names it in the hook
        QString lowerName;
        bool touched = false;
        bool wholeTable = false; // rows changed that are not in rowIds
        QList<qint64> rowIds;
        // A keyed table's rows by the key column's value (UTF-8), unless
        // rows changed without telling their keys. Rows of one key come in
        // runs: the last key's list is found without a lookup.
        QHash<QByteArray, QList<qint64>> byKey;
        bool keysLost = false;
        QByteArray lastKey;
        QList<qint64>* lastKeyRows = nullptr;

        void clear()
        {
            touched = false;
            wholeTable = false;
            rowIds.clear(); // keeps its capacity
            byKey.clear();
            keysLost = false;
            lastKeyRows = nullptr;
        }
    };
    static TableChanges& entryFor(std::vector<TableChanges>& entries, QByteArrayView name);
    // The key column of a keyed table (its index), or -1.
    int keyColumnOf(QByteArrayView table) const;
    void noteKey(const char* table, sqlite3_value* key, qint64 rowid);
    void noteRow(const char* table, qint64 rowid);
    void noteWholeTable(const QString& table);
    void commitPending();
    void clearPending();

    struct KeyedTable {
        QByteArray name;
        int column = -1;
    };
    std::vector<KeyedTable> keyed_;
    quint64 rowsNoted_ = 0;
    quint64 stepsRun_ = 0;
    std::vector<TableChanges> pending_;
    std::vector<TableChanges> committed_;
    int depth_ = 0;
};

} // namespace tessaro
