/*
 * Runs SQL on one SQLite connection, reuses prepared statements, and records which tables, rows
 * and keys the committed statements changed. A statement is compiled or found in the cache, bound,
 * stepped and reset; while it steps, SQLite calls the hooks, which note changes in pending_. run
 * moves them to committed_ once no transaction is open, a rollback of the whole transaction drops
 * them, and takeChanges hands them out. open has to succeed before any SQL runs. Transactions nest
 * through depth_: the outermost is a real one, inner ones are savepoints.
 */
#include "data/db/sql_connection.h"

#include "data/db/sql_error.h"

#include <QDir>
#include <QFileInfo>
#include <QStringEncoder>
#include <cstring>
#include <memory>
#include <sqlite3.h>

namespace tessaro {
namespace {

// Waits this long for a lock held by another connection (another process on
// the same file) before a statement fails with SQLITE_BUSY.
constexpr int kBusyTimeoutMs = 5000;

} // namespace

// The UTF-8 of the texts bound to one statement, back to back in one buffer
// (a row's worth fits on the stack), kept until the statement's reset:
// SQLite reads them in place rather than copying each one, and a row of
// texts costs no allocation per text.
class SqlBoundTexts {
public:
    // Room for the given number of bytes; asked once, before any text is
    // written, so nothing bound ever moves.
    char* room(qsizetype bytes)
    {
        // Up to 2048 bytes stay in the array inside the object; 2049 take one heap block.
        if (bytes <= qsizetype(sizeof(local_)))
            return local_;
        heap_.reset(new char[size_t(bytes)]);
        return heap_.get();
    }

private:
    char local_[2048];
    std::unique_ptr<char[]> heap_;
};

namespace {

// Resets a statement after use, whatever happens, so the cached statement is
// clean for its next use and holds no bound text or lock. It also keeps the
// texts bound to the statement until then.
class ResetOnExit {
public:
    ResetOnExit(sqlite3_stmt* statement, quint64& steps) : statement_(statement), steps_(steps) {}
    ~ResetOnExit()
    {
        // The last argument sets SQLite's counter back to zero. A cached statement runs again, and
        // without this its next run would add the same steps a second time.
        steps_ += quint64(sqlite3_stmt_status(statement_, SQLITE_STMTSTATUS_VM_STEP, 1));
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
        // texts goes only after this: nothing bound points into it any more.
    }
    ResetOnExit(const ResetOnExit&) = delete;
    ResetOnExit& operator=(const ResetOnExit&) = delete;

    SqlBoundTexts texts;

private:
    sqlite3_stmt* statement_;
    quint64& steps_;
};

class FinalizeOnExit {
public:
    FinalizeOnExit(sqlite3_stmt* statement, quint64& steps) : statement_(statement), steps_(steps)
    {}
    ~FinalizeOnExit()
    {
        // Read before the finalize, which destroys the counter together with the statement. The
        // counter needs no reset here, as the statement is never run again.
        steps_ += quint64(sqlite3_stmt_status(statement_, SQLITE_STMTSTATUS_VM_STEP, 0));
        sqlite3_finalize(statement_);
    }
    FinalizeOnExit(const FinalizeOnExit&) = delete;
    FinalizeOnExit& operator=(const FinalizeOnExit&) = delete;

private:
    sqlite3_stmt* statement_;
    quint64& steps_;
};

// The statement, when it only reads: the stepping reads keep no changes.
sqlite3_stmt* readOnly(sqlite3_stmt* statement, const QString& sql)
{
    // The stepping reads do not go through run, which is what moves noted changes on to
    // committed_, so a writing statement is refused here before it is bound or stepped.
    if (!sqlite3_stmt_readonly(statement))
        throw SqlError(SQLITE_MISUSE, SQLITE_MISUSE, QStringLiteral("not a read"), sql);
    return statement;
}

std::shared_ptr<const SqlColumnNames> columnNamesOf(sqlite3_stmt* statement)
{
    const int count = sqlite3_column_count(statement);
    QStringList list;
    list.reserve(count);
    for (int i = 0; i < count; ++i)
        list.append(QString::fromUtf8(sqlite3_column_name(statement, i)));
    return std::make_shared<const SqlColumnNames>(std::move(list));
}

} // namespace

SqlConnection::~SqlConnection()
{
    close();
}

void SqlConnection::open(const QString& path)
{
    // Opening an open connection again starts afresh: the cached statements, the noted changes and
    // the keyed tables of the earlier one go.
    close();
    openError_ = nullptr;
    path_ = path;
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw SqlError(SQLITE_CANTOPEN, SQLITE_CANTOPEN,
                       QStringLiteral("cannot create the folder %1").arg(folder));
    // SQLite creates the file but not its folder, hence the mkpath above. With NOMUTEX it does no
    // locking for this connection, so two threads must not use it at the same time.
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                                       SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE,
                                   nullptr);
    if (rc != SQLITE_OK) {
        const QString message =
            db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        // A failed open can still hand back a handle, which has to be closed. The message is
        // copied out first because it belongs to that handle.
        sqlite3_close_v2(db);
        throw SqlError(rc & 0xff, rc, message + QStringLiteral(": ") + path);
    }
    db_ = db;
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    // The hooks get this as a plain pointer, so the object must stay at its address while the
    // database is open.
    sqlite3_set_authorizer(db_, &SqlConnection::authorize, this);
    sqlite3_update_hook(db_, &SqlConnection::rowChanged, this);
    sqlite3_rollback_hook(db_, &SqlConnection::rolledBack, this);
    try {
        // One writer and readers at once; NORMAL is durable against a crash of
        // the program, which is what a WAL database needs.
        const SqlRows mode = select(QStringLiteral("PRAGMA journal_mode = WAL"));
        Q_UNUSED(mode);
        execute(QStringLiteral("PRAGMA synchronous = NORMAL"));
    } catch (...) {
        close();
        throw;
    }
}

// Keeps the error instead of throwing it: every later call that needs the handle rethrows it
// through ensureOpen, until open clears it. close leaves openError_ alone.
void SqlConnection::failOpen(std::exception_ptr error)
{
    close();
    openError_ = std::move(error);
}

// Statements are finalized before the handle is closed, as they belong to it. Changes not yet
// taken are lost, and since keyed_ is emptied, keepChangesBy has to be called again after a
// reopen. Calling this on a closed connection does no harm.
void SqlConnection::close()
{
    for (auto& cached : cache_)
        sqlite3_finalize(cached.statement);
    cache_.clear();
    if (db_) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    pending_.clear();
    committed_.clear();
    keyed_.clear();
    generated_.clear();
    depth_ = 0;
}

void SqlConnection::ensureOpen() const
{
    if (openError_)
        std::rethrow_exception(openError_);
    if (!db_)
        throw SqlError(SQLITE_MISUSE, SQLITE_MISUSE, QStringLiteral("the database is not open"));
}

sqlite3* SqlConnection::handle() const
{
    ensureOpen();
    return db_;
}

// Reads the connection's latest error, so no other SQLite call that could replace it may come
// between the failure and this. The low byte of an extended code is its primary code:
// SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xff gives 5, SQLITE_BUSY.
void SqlConnection::fail(const QString& sql) const
{
    const int extended = sqlite3_extended_errcode(db_);
    throw SqlError(extended & 0xff, extended, QString::fromUtf8(sqlite3_errmsg(db_)), sql);
}

// SQLite calls this while it compiles a statement. It refuses nothing and only collects the tables
// the statement writes, those written by its triggers included. authSink_ is null outside prepare,
// which matters because SQLite may recompile a cached statement by itself during a step.
int SqlConnection::authorize(void* self, int action, const char* a, const char*, const char* db,
                             const char*)
{
    auto* connection = static_cast<SqlConnection*>(self);
    if (!connection->authSink_ || !a)
        return SQLITE_OK;
    if (action != SQLITE_INSERT && action != SQLITE_UPDATE && action != SQLITE_DELETE)
        return SQLITE_OK;
    if (db && qstrcmp(db, "main") != 0)
        return SQLITE_OK;
    // An UPDATE is reported once for each column it sets, so the same table can come up several
    // times; one lower-case entry is kept.
    const QString table = QString::fromUtf8(a).toLower();
    if (!table.startsWith(u"sqlite_") && !connection->authSink_->contains(table))
        connection->authSink_->append(table);
    return SQLITE_OK;
}

// Called by SQLite after a row has changed. A hook must not run statements on its own connection,
// so this only takes a note.
void SqlConnection::rowChanged(void* self, int, const char* db, const char* table, long long rowid)
{
    if (db && qstrcmp(db, "main") != 0)
        return;
    static_cast<SqlConnection*>(self)->noteRow(table, rowid);
}

// Called before a row changes, while SQLite can still give the old and the new column values;
// rowChanged gets only the rowid. An UPDATE that moves row 7 from key a to key b notes 7 under
// both keys. Tables not registered with keepChangesBy leave early.
void SqlConnection::rowChanging(void* self, sqlite3* db, int op, const char* schema,
                                const char* table, long long oldRowid, long long newRowid)
{
    if (schema && qstrcmp(schema, "main") != 0)
        return;
    auto* connection = static_cast<SqlConnection*>(self);
    const int column = connection->keyColumnOf(QByteArrayView(table));
    if (column < 0)
        return;
    // An update may move a row from one key to another: both are told.
    sqlite3_value* key = nullptr;
    // A value SQLite cannot give is passed on as a null pointer, which noteKey takes to mean that
    // this table's keys are unknown.
    if (op != SQLITE_INSERT)
        connection->noteKey(table, sqlite3_preupdate_old(db, column, &key) == SQLITE_OK ? key : nullptr,
                            oldRowid);
    if (op != SQLITE_DELETE)
        connection->noteKey(table, sqlite3_preupdate_new(db, column, &key) == SQLITE_OK ? key : nullptr,
                            newRowid);
}

// SQLite calls this for an explicit ROLLBACK and also when it rolls a transaction back by itself
// after an error.
void SqlConnection::rolledBack(void* self)
{
    static_cast<SqlConnection*>(self)->clearPending();
}

// Finds a table's entry without regard to case, as SQL names are, or adds one. The reference holds
// only until another table is added to the same vector. Entries are cleared but not removed, so
// callers go by touched to see whether one is in use.
SqlConnection::TableChanges& SqlConnection::entryFor(std::vector<TableChanges>& entries,
                                                     QByteArrayView name)
{
    for (TableChanges& entry : entries)
        if (qstrnicmp(entry.name.constData(), entry.name.size(), name.data(), name.size()) == 0)
            return entry;
    // Once per table for the connection's life.
    TableChanges& added = entries.emplace_back();
    added.name = name.toByteArray();
    added.lowerName = QString::fromUtf8(added.name).toLower();
    return added;
}

int SqlConnection::keyColumnOf(QByteArrayView table) const
{
    for (const KeyedTable& keyed : keyed_)
        if (qstrnicmp(keyed.name.constData(), keyed.name.size(), table.data(), table.size()) == 0)
            return keyed.column;
    return -1;
}

// Makes later changes to the table also known by the value of one column. The column has to be
// spelled as in the schema, because the query compares names with case. Calling it again for the
// same table replaces the column.
void SqlConnection::keepChangesBy(const QString& table, const QString& column)
{
    const std::optional<SqlRow> row =
        selectOne(QStringLiteral("SELECT cid FROM pragma_table_info(?1) WHERE name = ?2"),
                  {table, column});
    if (!row)
        throw SqlError(SQLITE_ERROR, SQLITE_ERROR,
                       QStringLiteral("no column %1 in the table %2").arg(column, table));
    const QByteArray name = table.toUtf8();
    // Changes noted before now are not known by key.
    for (std::vector<TableChanges>* entries : {&pending_, &committed_})
        for (TableChanges& entry : *entries)
            if (entry.touched && entry.lowerName == table.toLower())
                entry.keysLost = true;
    // The column's position counted from 0, which is what the calls that read old and new values
    // take. It is looked up once, so a table rebuilt with another column order needs a new call.
    const int cid = int(row->int64(QStringLiteral("cid")));
    for (KeyedTable& keyed : keyed_) {
        if (keyed.name.compare(name, Qt::CaseInsensitive) == 0) {
            keyed.column = cid;
            return;
        }
    }
    keyed_.push_back({name, cid});
    // Only now: with it, SQLite deletes every row of a DELETE without WHERE
    // one by one instead of emptying the table at once.
    sqlite3_preupdate_hook(handle(), &SqlConnection::rowChanging, this);
}

// Files a rowid under its key in byKey. A null key pointer means the value could not be fetched;
// an SQL NULL is a known value and shares the empty key with empty text. Once keysLost is set, no
// more keys are gathered for the entry.
void SqlConnection::noteKey(const char* table, sqlite3_value* key, qint64 rowid)
{
    TableChanges& entry = entryFor(pending_, QByteArrayView(table));
    entry.touched = true;
    if (entry.keysLost)
        return;
    const auto* text = key ? reinterpret_cast<const char*>(sqlite3_value_text(key)) : nullptr;
    // sqlite3_value_text also gives null when the conversion fails, so only the value's type tells
    // that case from a real NULL.
    if (!text && (!key || sqlite3_value_type(key) != SQLITE_NULL)) {
        // The value could not be read: this table's keys are not known.
        entry.keysLost = true;
        entry.byKey.clear();
        entry.lastKeyRows = nullptr;
        return;
    }
    const int size = text ? sqlite3_value_bytes(key) : 0;
    // Borrows SQLite's bytes, which last only for this callback, so that the lookup copies
    // nothing. Only a key not seen before is copied, in the insert below.
    const QByteArray value = QByteArray::fromRawData(text ? text : "", size);
    // Consecutive rows with the same key skip the hash lookup. lastKeyRows points into byKey,
    // whose values may move on an insert, so it is set anew after one, and it must be null
    // whenever byKey is cleared.
    if (!entry.lastKeyRows || entry.lastKey != value) {
        auto found = entry.byKey.find(value);
        if (found == entry.byKey.end())
            found = entry.byKey.insert(QByteArray(value.constData(), size), {});
        entry.lastKey = found.key(); // shares the stored key, copies nothing
        entry.lastKeyRows = &found.value();
    }
    // An UPDATE that leaves the key alone arrives twice with the same rowid, once for the old
    // value and once for the new; the second is dropped here. Only neighbours are compared, so 7,
    // 8, 7 stays as three entries.
    if (entry.lastKeyRows->isEmpty() || entry.lastKeyRows->constLast() != rowid)
        entry.lastKeyRows->append(rowid);
}

void SqlConnection::noteRow(const char* table, qint64 rowid)
{
    // Counted before the early returns, even for a table already marked as whole, because run
    // compares this count with SQLite's own count of changes.
    ++rowsNoted_;
    TableChanges& entry = entryFor(pending_, QByteArrayView(table));
    entry.touched = true;
    if (entry.wholeTable)
        return;
    // The list holds at most kChangedRowsKept ids. One more row turns the entry into a change of
    // the whole table, and the ids are dropped.
    if (entry.rowIds.size() >= kChangedRowsKept) {
        entry.wholeTable = true;
        entry.rowIds.clear();
        return;
    }
    entry.rowIds.append(rowid);
}

// For changes whose rows were not seen one by one: neither the row ids nor the keys gathered so
// far would be complete, so both are given up.
void SqlConnection::noteWholeTable(const QString& table)
{
    TableChanges& entry = entryFor(pending_, table.toUtf8());
    entry.touched = true;
    entry.wholeTable = true;
    entry.rowIds.clear();
    entry.keysLost = true;
    entry.byKey.clear();
    entry.lastKeyRows = nullptr;
}

// Merges pending_ into committed_, which may still hold earlier commits nobody has taken. The
// coarser state wins on either side: once a table is whole or its keys are lost, it stays so until
// takeChanges.
void SqlConnection::commitPending()
{
    for (TableChanges& change : pending_) {
        if (!change.touched)
            continue;
        TableChanges& target = entryFor(committed_, change.name);
        target.touched = true;
        // Two lists that each fit can be too long together, so their sum is tested before anything
        // is appended.
        if (change.wholeTable || target.rowIds.size() + change.rowIds.size() > kChangedRowsKept)
            target.wholeTable = true;
        if (target.wholeTable)
            target.rowIds.clear();
        else
            target.rowIds.append(change.rowIds);
        if (change.keysLost || target.keysLost) {
            target.keysLost = true;
            target.byKey.clear();
        } else {
            for (auto key = change.byKey.cbegin(); key != change.byKey.cend(); ++key)
                target.byKey[key.key()].append(key.value());
        }
        change.clear();
    }
}

void SqlConnection::clearPending()
{
    for (TableChanges& change : pending_)
        change.clear();
}

// Compiles the first statement between begin and end, and through tail tells where the next one
// starts. The result is null, without an error, when only blanks or a comment are found.
sqlite3_stmt* SqlConnection::prepare(const char* begin, const char* end, bool persistent,
                                     const char** tail, QStringList* writes, const QString& sql)
{
    sqlite3* db = handle();
    sqlite3_stmt* statement = nullptr;
    QStringList sink;
    // authorize writes into this local list during the compile, so the pointer is taken back right
    // after it, before fail can throw.
    authSink_ = &sink;
    const int rc = sqlite3_prepare_v3(db, begin, int(end - begin),
                                      persistent ? SQLITE_PREPARE_PERSISTENT : 0, &statement, tail);
    authSink_ = nullptr;
    if (rc != SQLITE_OK) {
        sqlite3_finalize(statement);
        fail(sql);
    }
    *writes = std::move(sink);
    return statement;
}

// Drops the statement unused for longest, found by a scan for the smallest lastUse. It runs before
// an insert, so the cache never grows past kStatementCacheSize.
void SqlConnection::evictIfFull()
{
    if (cache_.size() < kStatementCacheSize)
        return;
    auto oldest = cache_.begin();
    for (auto it = cache_.begin(); it != cache_.end(); ++it)
        if (it->lastUse < oldest->lastUse)
            oldest = it;
    sqlite3_finalize(oldest->statement);
    cache_.erase(oldest);
}

// The key is the exact SQL text, so values belong in parameters: a number written into the text
// makes a new entry each time. Only the first statement of the text is compiled; several need
// executeScript. The reference holds until the cache next changes.
SqlConnection::Cached& SqlConnection::prepareCached(const QString& sql)
{
    auto it = cache_.find(sql);
    if (it == cache_.end()) {
        const QByteArray utf8 = sql.toUtf8();
        Cached entry;
        entry.statement = prepare(utf8.constData(), utf8.constData() + utf8.size(), true, nullptr,
                                  &entry.writes, sql);
        if (!entry.statement)
            throw SqlError(SQLITE_MISUSE, SQLITE_MISUSE, QStringLiteral("no statement"), sql);
        // Done after the compile, so a text that fails to compile pushes no good statement out.
        evictIfFull();
        it = cache_.insert(sql, entry);
    }
    it->lastUse = ++useCounter_;
    return *it;
}

void SqlConnection::bind(sqlite3_stmt* statement, const SqlParams& params, const QString& sql,
                         SqlBoundTexts& texts)
{
    // SQLite reads an unbound parameter as NULL without complaint, so a differing count is made an
    // error. A numbered parameter such as ?1 counts once however often it is used.
    const int expected = sqlite3_bind_parameter_count(statement);
    if (expected != params.size())
        throw SqlError(
            SQLITE_RANGE, SQLITE_RANGE,
            QStringLiteral("%1 values bound to %2 parameters").arg(params.size()).arg(expected),
            sql);
    QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    // This first pass adds up the most bytes the texts can need, so the second can write them one
    // after another without checking for space.
    qsizetype room = 0;
    for (const SqlValue& value : params)
        if (const QString* text = value.textIf())
            room += utf8.requiredSpace(text->size());
    // Never null, even for no text at all: a null pointer would bind NULL
    // instead of the empty text.
    char* next = texts.room(room);
    // SQLite counts parameters from 1, hence i + 1.
    for (int i = 0; i < params.size(); ++i) {
        const SqlValue& value = params.at(i);
        int rc = SQLITE_OK;
        switch (value.type()) {
        case SqlValue::Type::Null:
            rc = sqlite3_bind_null(statement, i + 1);
            break;
        case SqlValue::Type::Integer:
            rc = sqlite3_bind_int64(statement, i + 1, value.toInt64());
            break;
        case SqlValue::Type::Real:
            rc = sqlite3_bind_double(statement, i + 1, value.toDouble());
            break;
        case SqlValue::Type::Text: {
            const QString& text = *value.textIf();
            char* const start = next;
            next = utf8.appendToBuffer(start, text);
            if (utf8.hasError()) {
                // Half a surrogate pair, which the encoder writes as U+FFFD:
                // stored as toUtf8() has always written it ('?', never longer).
                utf8.resetState();
                const QByteArray written = text.toUtf8();
                std::memcpy(start, written.constData(), size_t(written.size()));
                next = start + written.size();
            }
            rc = sqlite3_bind_text64(statement, i + 1, start, quint64(next - start),
                                     SQLITE_STATIC, SQLITE_UTF8);
            break;
        }
        // Blobs are not copied: SQLite reads them straight from params, which therefore has to
        // live until the statement is reset.
        case SqlValue::Type::Blob: {
            const QByteArray& blob = *value.blobIf();
            rc = sqlite3_bind_blob64(statement, i + 1, blob.constData(), quint64(blob.size()),
                                     SQLITE_STATIC);
            break;
        }
        }
        if (rc != SQLITE_OK)
            fail(sql);
    }
}

void SqlConnection::run(sqlite3_stmt* statement, const QStringList& writes, const QString& sql,
                        SqlRows* rows)
{
    // A DELETE of 50 rows one by one adds 50 to both counts. Emptying the table at once adds 50
    // here and 0 to rowsNoted_, and that gap is what the test after the loop looks for.
    const qint64 changesBefore = sqlite3_total_changes64(db_);
    const quint64 rowsNotedBefore = rowsNoted_;
    std::optional<SqlStepRow> current;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        if (!rows)
            continue;
        if (!current)
            current.emplace(statement, columnNamesOf(statement));
        rows->append(current->toRow());
    }
    // A DELETE without WHERE empties the table in one go and reports no row
    // to the update hook: when the hook saw fewer rows than changed, the
    // tables the statement writes changed as a whole.
    if (rc == SQLITE_DONE &&
        sqlite3_total_changes64(db_) - changesBefore > qint64(rowsNoted_ - rowsNotedBefore))
        for (const QString& table : writes)
            noteWholeTable(table);
    // Autocommit is on after a statement outside any transaction and after a COMMIT, so both bring
    // the changes over. Inside a transaction they stay pending. After a ROLLBACK nothing is left
    // to move, since rolledBack ran during the step.
    if (sqlite3_get_autocommit(db_))
        commitPending();
    if (rc != SQLITE_DONE)
        fail(sql);
}

SqlRows SqlConnection::select(const QString& sql, const SqlParams& params)
{
    Cached& cached = prepareCached(sql);
    sqlite3_stmt* statement = cached.statement;
    const QStringList writes = cached.writes; // the entry may move if the cache changes
    // Made before bind, so a bind that fails halfway still has its values cleared.
    ResetOnExit reset(statement, stepsRun_);
    bind(statement, params, sql, reset.texts);
    SqlRows rows;
    run(statement, writes, sql, &rows);
    return rows;
}

// Gives fn the first column of each row until it returns false. The view points into SQLite's
// memory and holds only during that call; a NULL comes as an empty view.
void SqlConnection::forEachText(const QString& sql, const SqlParams& params,
                                const std::function<bool(QStringView)>& fn)
{
    sqlite3_stmt* statement = readOnly(prepareCached(sql).statement, sql);
    ResetOnExit reset(statement, stepsRun_);
    bind(statement, params, sql, reset.texts);
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(statement, 0));
        // Asked after the text, because that call is what converts the value to UTF-16. Ten bytes
        // make five units.
        const qsizetype length = sqlite3_column_bytes16(statement, 0) / 2;
        if (!fn(QStringView(text, text ? length : 0)))
            return;
    }
    if (rc != SQLITE_DONE)
        fail(sql);
}

// Every call of fn gets the same row object, which reads from the statement at its current row, so
// fn must not keep it. If fn throws, the statement is still reset.
void SqlConnection::forEachRow(const QString& sql, const SqlParams& params,
                               const std::function<void(const SqlStepRow&)>& fn)
{
    sqlite3_stmt* statement = readOnly(prepareCached(sql).statement, sql);
    ResetOnExit reset(statement, stepsRun_);
    bind(statement, params, sql, reset.texts);
    const SqlStepRow row(statement, columnNamesOf(statement));
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
        fn(row);
    if (rc != SQLITE_DONE)
        fail(sql);
}

// Runs the query to its end and keeps the first row, so a query that can match many rows should
// carry its own LIMIT.
std::optional<SqlRow> SqlConnection::selectOne(const QString& sql, const SqlParams& params)
{
    SqlRows rows = select(sql, params);
    if (rows.isEmpty())
        return std::nullopt;
    return rows.takeFirst();
}

qint64 SqlConnection::execute(const QString& sql, const SqlParams& params)
{
    Cached& cached = prepareCached(sql);
    sqlite3_stmt* statement = cached.statement;
    const QStringList writes = cached.writes;
    ResetOnExit reset(statement, stepsRun_);
    bind(statement, params, sql, reset.texts);
    run(statement, writes, sql, nullptr);
    // The count of the latest INSERT, UPDATE or DELETE, without rows changed by triggers. Other
    // statements, such as BEGIN, leave it as it was, so the result means nothing for them.
    return sqlite3_changes64(db_);
}

// Compiles each statement just before running it, so a later one can use a table an earlier one
// created. No transaction is opened here: if the third fails, the first two stay in effect unless
// the caller holds one.
void SqlConnection::executeScript(const QString& sql)
{
    const QByteArray utf8 = sql.toUtf8();
    const char* next = utf8.constData();
    const char* end = utf8.constData() + utf8.size();
    while (next && next < end) {
        QStringList writes;
        sqlite3_stmt* statement = prepare(next, end, false, &next, &writes, sql);
        if (!statement)
            continue; // only blanks or a comment were left
        FinalizeOnExit finalize(statement, stepsRun_);
        run(statement, writes, sql, nullptr);
    }
}

qint64 SqlConnection::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(handle());
}

// Builds the SQL text once per key. The reference holds until another text is added, which execute
// does not do.
const QString& SqlConnection::generated(const GeneratedKey& key,
                                        const std::function<QString()>& make)
{
    auto it = generated_.find(key);
    if (it == generated_.end())
        it = generated_.insert(key, make());
    return *it;
}

qint64 SqlConnection::insert(const SqlTable& table, const SqlAssignments& values,
                             OnConflict onConflict)
{
    const SqlTable::ColumnSet columns = table.checkInsert(values);
    const QString& sql = generated({table.name(), columns, int(onConflict)},
                                   [&] { return table.insertSql(columns, onConflict); });
    const qint64 changed = execute(sql, table.orderedValues(values));
    // When a conflict leaves the row out, nothing changed and SQLite would still report the id of
    // an earlier insert, so 0 is returned.
    return changed > 0 ? lastInsertRowId() : 0;
}

qint64 SqlConnection::update(const SqlTable& table, const SqlAssignments& values,
                             const QString& keyColumn, const SqlValue& key)
{
    if (values.isEmpty())
        return 0;
    const SqlTable::ColumnSet columns = table.checkUpdate(values);
    const SqlColumn* keyed = table.column(keyColumn);
    if (!keyed)
        throw InvalidDataError(table.name(), {fieldNameOf(keyColumn) +
                                              QStringLiteral(": not a column of ") + table.name()});
    // The last part of the key is below zero for an update: key column 0 gives -1, column 3 gives
    // -4. An insert has its conflict mode there.
    const QString& sql = generated({table.name(), columns, -1 - table.indexOf(keyColumn)},
                                   [&] { return table.updateSql(columns, keyColumn); });
    // The key goes last because its placeholder, in the WHERE, follows those of the set columns.
    SqlParams params = table.orderedValues(values);
    params.append(key);
    return execute(sql, params);
}

// Like insert, for values already in table order with one bit per column: values for columns 0 and
// 2 come as the set 5 and two entries, so no reordering is needed.
qint64 SqlConnection::insertColumns(const SqlTable& table, const SqlColumnValues& values,
                                    OnConflict onConflict)
{
    table.checkInsert(values.columns, values.values);
    const QString& sql = generated({table.name(), values.columns, int(onConflict)},
                                   [&] { return table.insertSql(values.columns, onConflict); });
    const qint64 changed = execute(sql, values.values);
    return changed > 0 ? lastInsertRowId() : 0;
}

qint64 SqlConnection::updateColumns(const SqlTable& table, const SqlColumnValues& values,
                                    const QString& keyColumn, const SqlValue& key)
{
    if (values.columns == 0)
        return 0;
    table.checkUpdate(values.columns, values.values);
    const SqlColumn* keyed = table.column(keyColumn);
    if (!keyed)
        throw InvalidDataError(table.name(), {fieldNameOf(keyColumn) +
                                              QStringLiteral(": not a column of ") + table.name()});
    const QString& sql = generated({table.name(), values.columns, -1 - table.indexOf(keyColumn)},
                                   [&] { return table.updateSql(values.columns, keyColumn); });
    SqlParams params;
    params.reserve(values.values.size() + 1);
    params.append(values.values);
    params.append(key);
    return execute(sql, params);
}

// The ids come as one JSON array in one parameter, so the text, and with it the cached statement,
// is the same for any number of them. With [3,5], In deletes those rows and the other mode the
// rows with any other value that is not NULL. An empty array deletes nothing with In, and every
// row with the other. The column name goes into the text, so it must be one of the table's.
qint64 SqlConnection::deleteByIds(const SqlTable& table, const QString& column,
                                  const SqlValue& jsonIds, IdMatch match)
{
    if (!table.column(column))
        throw InvalidDataError(table.name(), {fieldNameOf(column) +
                                              QStringLiteral(": not a column of ") + table.name()});
    const QString sql = QStringLiteral("DELETE FROM ") + table.name() + QStringLiteral(" WHERE ") +
                        column +
                        (match == IdMatch::In ? QStringLiteral(" IN") : QStringLiteral(" NOT IN")) +
                        QStringLiteral(" (SELECT value FROM json_each(?))");
    return execute(sql, {jsonIds});
}

// Asks SQLite rather than depth_, so it also sees a BEGIN run as plain SQL and a rollback SQLite
// made by itself.
bool SqlConnection::inTransaction() const
{
    return db_ && !sqlite3_get_autocommit(db_);
}

void SqlConnection::rollbackQuietly() noexcept
{
    // Transaction objects still alive find no open transaction when they end, and then run no SQL.
    depth_ = 0;
    if (!inTransaction())
        return;
    try {
        executeScript(QStringLiteral("ROLLBACK"));
    } catch (...) {
        // Already rolled back by SQLite itself; nothing more to undo.
    }
    clearPending();
}

int SqlConnection::userVersion()
{
    const auto row = selectOne(QStringLiteral("PRAGMA user_version"));
    return row ? int(row->values().value(0).toInt64()) : 0;
}

void SqlConnection::setUserVersion(int version)
{
    // A pragma takes no parameters; the number is ours, not outside text.
    executeScript(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

// Takes the whole record: the row ids and keys gathered so far are dropped along with it.
QSet<QString> SqlConnection::takeChangedTables()
{
    return takeChanges().tables;
}

// Hands out the committed changes and starts a new record; those of an open transaction are not
// included. A table listed in tables but missing from rows changed as a whole, and one missing
// from byKey has no known keys.
SqlChanges SqlConnection::takeChanges()
{
    SqlChanges changes;
    for (TableChanges& change : committed_) {
        if (!change.touched)
            continue;
        changes.tables.insert(change.lowerName);
        if (!change.wholeTable)
            changes.rows.insert(change.lowerName, change.rowIds);
        // A table without a key column has an empty byKey too, and must not look like one whose
        // keys are known.
        if (!change.keysLost && keyColumnOf(change.name) >= 0) {
            QHash<QString, QList<qint64>>& keys = changes.byKey[change.lowerName];
            keys.reserve(change.byKey.size());
            for (auto key = change.byKey.cbegin(); key != change.byKey.cend(); ++key)
                keys.insert(QString::fromUtf8(key.key()), key.value());
        }
        change.clear();
    }
    return changes;
}

// The first level runs BEGIN IMMEDIATE, the second SAVEPOINT nested_1, the third nested_2.
// IMMEDIATE takes the write lock at once, so any wait for another writer happens here and not
// halfway through the work. Levels have to end in the reverse order of their start.
SqlConnection::Transaction::Transaction(SqlConnection& connection)
    : connection_(connection), depth_(connection.depth_)
{
    if (depth_ == 0 && connection_.inTransaction())
        throw SqlError(SQLITE_MISUSE, SQLITE_MISUSE,
                       QStringLiteral("a transaction was opened outside transaction()"));
    connection_.execute(depth_ == 0 ? QStringLiteral("BEGIN IMMEDIATE")
                                    : QStringLiteral("SAVEPOINT nested_%1").arg(depth_));
    // Raised only after the statement succeeded: if it throws, no destructor runs to lower it
    // again.
    ++connection_.depth_;
}

void SqlConnection::Transaction::commit()
{
    if (depth_ == 0)
        connection_.execute(QStringLiteral("COMMIT"));
    else
        connection_.execute(QStringLiteral("RELEASE nested_%1").arg(depth_));
    // Set only after the SQL succeeded, so a COMMIT that fails is still rolled back by the
    // destructor.
    done_ = true;
    connection_.depth_ = depth_;
}

SqlConnection::Transaction::~Transaction()
{
    if (done_)
        return;
    connection_.depth_ = depth_;
    if (!connection_.inTransaction())
        return; // SQLite rolled the whole transaction back itself
    try {
        if (depth_ == 0) {
            connection_.execute(QStringLiteral("ROLLBACK"));
        } else {
            // ROLLBACK TO undoes the work but leaves the savepoint open; the RELEASE after it
            // removes it.
            connection_.execute(QStringLiteral("ROLLBACK TO nested_%1").arg(depth_));
            connection_.execute(QStringLiteral("RELEASE nested_%1").arg(depth_));
        }
    } catch (...) {
        // If an inner level cannot be undone, the whole transaction is given up, and a later
        // commit of an outer level then fails instead of keeping half the work.
        connection_.rollbackQuietly();
    }
}

} // namespace tessaro
