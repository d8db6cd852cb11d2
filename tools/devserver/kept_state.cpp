/*
 * Mirrors the rows of several state layers into one SQLite table keyed by layer name and row key.
 * start() either loads the table into the layers or writes the layers' rows to a new file, and
 * only then hooks into their change reports. From there changed() collects keys in dirty_, and
 * flush() asks the layers for the current rows and writes them in one transaction. All of this
 * shares db_: while it is null nothing is stored, and flush() discards what was collected.
 */
#include "kept_state.h"

#include "core/util/clock.h"
#include "kept_layer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

using tessaro::test::KeptLayer;

namespace {

// SQLite's own files beside the database while it is open (WAL mode).
constexpr const char* keptSidecars[] = {"-wal", "-shm", "-journal"};

// A prepared statement, finalized with its scope.
class KeptStatement {
public:
    // A failed prepare leaves the statement null, so callers check ok() before they bind or step.
    // Finalizing null does nothing, which lets the destructor run in either case.
    KeptStatement(sqlite3* db, const char* sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK) {
            sqlite3_finalize(statement_);
            statement_ = nullptr;
        }
    }
    ~KeptStatement() { sqlite3_finalize(statement_); }
    KeptStatement(const KeptStatement&) = delete;
    KeptStatement& operator=(const KeptStatement&) = delete;

    [[nodiscard]] sqlite3_stmt* get() const { return statement_; }
    [[nodiscard]] bool ok() const { return statement_ != nullptr; }

    void bindText(int index, const QString& text)
    {
        const QByteArray utf8 = text.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once; utf8 is gone when this returns,
        // before the statement is stepped. The length counts bytes, not characters.
        sqlite3_bind_text(statement_, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    void bindBlob(int index, const QByteArray& bytes)
    {
        sqlite3_bind_blob(statement_, index, bytes.constData(), int(bytes.size()),
                          SQLITE_TRANSIENT);
    }
    // Steps a write to its end and makes the statement ready for the next.
    bool run()
    {
        const int rc = sqlite3_step(statement_);
        // SQLite refuses new bindings on a statement that was stepped and not reset, so without
        // this the second row of a loop would fail.
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
        return rc == SQLITE_DONE;
    }

private:
    sqlite3_stmt* statement_ = nullptr;
};

QString keptError(sqlite3* db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

bool keptExec(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The first column of the first row of a read; empty when there is none.
QString keptFirstText(sqlite3* db, const char* sql)
{
    // No row, an error and an empty text all give an empty string; a caller that must tell them
    // apart asks keptError().
    KeptStatement read(db, sql);
    if (!read.ok() || sqlite3_step(read.get()) != SQLITE_ROW)
        return {};
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(read.get(), 0)));
}

} // namespace

KeptState::KeptState(QString path, QList<Layer> layers, const tessaro::Clock& clock, Log log,
                     QObject* parent)
    : QObject(parent), path_(std::move(path)), layers_(std::move(layers)), clock_(clock),
      log_(std::move(log))
{}

KeptState::~KeptState()
{
    // close() calls into every layer, so the layers must outlive this object; main() declares them
    // earlier for that. After an explicit close() this second one finds no open file and nothing
    // left to write.
    close();
}

KeptState::Start KeptState::start(bool fresh)
{
    Start how = Start::fresh;
    if (fresh) {
        if (QFileInfo::exists(path_))
            log_(QStringLiteral("state starts afresh: %1 removed").arg(path_));
        QFile::remove(path_);
        // A log left behind belongs to the removed database and must not end up beside the new
        // one.
        for (const char* sidecar : keptSidecars)
            QFile::remove(path_ + QLatin1String(sidecar));
    } else if (QFileInfo::exists(path_)) {
        const QString reason = restore();
        if (reason.isEmpty()) {
            how = Start::kept;
        } else {
            setAside(reason);
            how = Start::setAside;
        }
    }
    if (how != Start::kept) {
        const QString failed = writeAfresh();
        if (!failed.isEmpty()) {
            log_(QStringLiteral("state not kept, %1: %2").arg(path_, failed));
            // The server goes on without a file: db_ is null from here, and flush() drops the
            // changes that the hooks below report.
            close();
        }
    }
    // Hooked up last, so that rows taken in restore() are not reported as changes and written
    // straight back. The index i stands for the layer in dirty_, so layers_ must keep its order
    // from now on.
    for (int i = 0; i < layers_.size(); ++i)
        layers_.at(i).layer->setKeptChanged([this, i](const QString& key) { changed(i, key); });
    return how;
}

// Returns an empty string on success, otherwise the reason, with db_ left null. Used both for an
// existing file and for a new one.
QString KeptState::open()
{
    const QFileInfo info(path_);
    if (!QDir().mkpath(info.absolutePath()))
        return QStringLiteral("cannot make its folder");
    // Made before SQLite opens it, so that it (and the files SQLite puts
    // beside it, which take its mode) are the owner's alone.
    QFile file(path_);
    // The existence test must come first: opening with WriteOnly truncates, which would wipe a
    // kept file.
    if (!info.exists() && !file.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot make it");
    file.close();
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return QStringLiteral("cannot make it private");
    // Without the create flag, since the file was made above; SQLite takes an empty file as an
    // empty database.
    if (sqlite3_open_v2(QFile::encodeName(path_).constData(), &db_, SQLITE_OPEN_READWRITE,
                        nullptr) != SQLITE_OK) {
        // A failed open usually still yields a handle, which holds the message and has to be
        // closed; it is null only when memory ran out.
        const QString reason = db_ ? keptError(db_) : QStringLiteral("cannot open it");
        sqlite3_close(db_);
        db_ = nullptr;
        return reason;
    }
    // Waits up to two seconds for a lock held by another connection before a statement fails as
    // busy. The event loop stands still meanwhile.
    sqlite3_busy_timeout(db_, 2000);
    // WAL with NORMAL syncing: a commit is a write, not a flush to disk, and
    // a process killed at any point leaves the last commit whole.
    if (!keptExec(db_, "PRAGMA journal_mode=WAL") || !keptExec(db_, "PRAGMA synchronous=NORMAL")) {
        const QString reason = keptError(db_);
        sqlite3_close(db_);
        db_ = nullptr;
        return reason;
    }
    return {};
}

QString KeptState::restore()
{
    if (const QString failed = open(); !failed.isEmpty())
        return failed;
    bool versionRead = false;
    const int version = keptFirstText(db_, "PRAGMA user_version").toInt(&versionRead);
    if (!versionRead)
        return keptError(db_);
    // A database whose version was never set reads 0, so a file left before its first full write
    // was committed is refused here as "version 0, not 1".
    if (version != fileVersion)
        return QStringLiteral("version %1, not %2").arg(version).arg(fileVersion);
    const QString check = keptFirstText(db_, "PRAGMA quick_check");
    if (check != u"ok")
        return check.isEmpty() ? keptError(db_) : check;

    // Everything into memory first; nothing is taken until every layer read its rows.
    QHash<QString, KeptLayer::Rows> rows;
    {
        KeptStatement read(db_, "SELECT layer, key, value FROM kept_rows");
        if (!read.ok())
            return keptError(db_);
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(read.get())) == SQLITE_ROW) {
            const auto text = [&](int column) {
                return QString::fromUtf8(
                    reinterpret_cast<const char*>(sqlite3_column_text(read.get(), column)));
            };
            // The size is asked for after the pointer, the order SQLite advises. A zero-length
            // value comes back as a null pointer with size 0, which makes an empty QByteArray.
            const auto* blob = static_cast<const char*>(sqlite3_column_blob(read.get(), 2));
            rows[text(0)].insert(text(1), QByteArray(blob, sqlite3_column_bytes(read.get(), 2)));
        }
        // The loop also ends on an error; without this test, a read that broke off halfway would
        // pass for a shorter table.
        if (rc != SQLITE_DONE)
            return keptError(db_);
    }
    QList<KeptLayer::Restore> restores;
    for (const Layer& layer : std::as_const(layers_)) {
        // take() removes the layer's rows from the hash, so what remains after the loop belongs to
        // no known layer. A layer without rows in the file gets an empty set.
        const auto read = layer.layer->readKeptRows(rows.take(layer.name));
        if (!read)
            return QStringLiteral("the rows of %1 do not read").arg(layer.name);
        restores.append(*read);
    }
    // Refused rather than ignored: if a layer is renamed or dropped from the list, a file still
    // holding its rows is set aside whole.
    if (!rows.isEmpty())
        return QStringLiteral("rows of %1, which this server does not keep")
            .arg(rows.keys().join(QStringLiteral(", ")));
    for (const KeptLayer::Restore& taken : std::as_const(restores))
        taken();
    return {};
}

void KeptState::setAside(const QString& reason)
{
    // The statements of restore() are finalized by now; sqlite3_close() would refuse while one was
    // left. If open() failed, db_ is null and this does nothing.
    sqlite3_close(db_);
    db_ = nullptr;
    const QString stamp = QDateTime::fromMSecsSinceEpoch(clock_.nowMs())
                              .toString(QStringLiteral("yyyyMMdd-hhmmsszzz"));
    const QString aside = path_ + QStringLiteral(".unreadable-") + stamp;
    // The log of a file in WAL mode goes with it; the shared index is made again.
    const bool moved = QFile::rename(path_, aside);
    if (moved)
        QFile::rename(path_ + QLatin1String("-wal"), aside + QLatin1String("-wal"));
    for (const char* sidecar : keptSidecars)
        QFile::remove(path_ + QLatin1String(sidecar));
    if (moved)
        log_(QStringLiteral("state file %1 cannot be read (%2): set aside as %3; starting afresh")
                 .arg(path_, reason, aside));
    else
        log_(QStringLiteral("state file %1 cannot be read (%2) nor set aside: removed; starting "
                            "afresh")
                 .arg(path_, reason));
    // Does nothing after a successful rename. Otherwise it removes the file that could not be
    // moved, so that writeAfresh() starts on a new one.
    QFile::remove(path_);
}

QString KeptState::writeAfresh()
{
    if (const QString failed = open(); !failed.isEmpty())
        return failed;
    // Takes the write lock at once, so a busy file shows here and not halfway through. Table, rows
    // and version share the transaction: either all of them are in the file or none.
    if (!keptExec(db_, "BEGIN IMMEDIATE"))
        return keptError(db_);
    const auto fail = [this] {
        // Read before the rollback, which would replace the connection's last message.
        const QString reason = keptError(db_);
        keptExec(db_, "ROLLBACK");
        return reason;
    };
    // The key is the pair, so two layers may use the same row key. The upsert in flush() names
    // this same pair as its conflict target and needs the constraint.
    if (!keptExec(db_, "DROP TABLE IF EXISTS kept_rows") ||
        !keptExec(db_, "CREATE TABLE kept_rows (layer TEXT NOT NULL, key TEXT NOT NULL, "
                       "value BLOB NOT NULL, PRIMARY KEY (layer, key)) WITHOUT ROWID"))
        return fail();
    {
        KeptStatement insert(db_, "INSERT INTO kept_rows (layer, key, value) VALUES (?1, ?2, ?3)");
        if (!insert.ok())
            return fail();
        for (const Layer& layer : std::as_const(layers_)) {
            const KeptLayer::Rows rows = layer.layer->keptRows();
            for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
                insert.bindText(1, layer.name);
                insert.bindText(2, it.key());
                insert.bindBlob(3, it.value());
                if (!insert.run())
                    return fail();
            }
        }
    }
    const QByteArray version = "PRAGMA user_version = " + QByteArray::number(fileVersion);
    if (!keptExec(db_, version.constData()) || !keptExec(db_, "COMMIT"))
        return fail();
    ++transactions_;
    return {};
}

void KeptState::changed(int layer, const QString& key)
{
    // Only the key is noted; the value is read in flush(). Ten changes to one row in a turn
    // therefore cost one write, of the last value.
    dirty_[layer].insert(key);
    if (flushQueued_)
        return;
    flushQueued_ = true;
    // At the end of this turn: whatever else the turn changes goes with it.
    QMetaObject::invokeMethod(this, &KeptState::flush, Qt::QueuedConnection);
}

void KeptState::flush()
{
    // Cleared before the early returns, or changed() would never queue another flush.
    flushQueued_ = false;
    if (dirty_.isEmpty())
        return;
    if (!db_) {
        dirty_.clear();
        return;
    }
    // dirty_ is emptied before the layers are asked for rows, so a key marked during the write
    // goes into the next one and is not lost.
    const QHash<int, QSet<QString>> dirty = std::exchange(dirty_, {});
    const auto fail = [&] {
        // One line for a failure that lasts (a full disk), not one a turn.
        const QString reason = keptError(db_);
        if (reason != lastFailure_)
            log_(QStringLiteral("state not written to %1: %2").arg(path_, reason));
        lastFailure_ = reason;
        // Also reached when BEGIN itself failed; the rollback then has nothing to undo and its
        // error is ignored.
        keptExec(db_, "ROLLBACK");
        // Tried again with the next change.
        for (auto it = dirty.cbegin(); it != dirty.cend(); ++it)
            dirty_[it.key()].unite(*it);
    };
    if (!keptExec(db_, "BEGIN IMMEDIATE"))
        return fail();
    {
        KeptStatement write(db_, "INSERT INTO kept_rows (layer, key, value) VALUES (?1, ?2, ?3) "
                                 "ON CONFLICT (layer, key) DO UPDATE SET value = excluded.value");
        KeptStatement erase(db_, "DELETE FROM kept_rows WHERE layer = ?1 AND key = ?2");
        if (!write.ok() || !erase.ok())
            return fail();
        for (auto it = dirty.cbegin(); it != dirty.cend(); ++it) {
            const Layer& layer = layers_.at(it.key());
            for (const QString& key : *it) {
                // No value means that the row is gone and has to be deleted. For a row added and
                // removed within one turn the DELETE matches nothing, which still counts as
                // success.
                const std::optional<QByteArray> row = layer.layer->keptRow(key);
                KeptStatement& statement = row ? write : erase;
                statement.bindText(1, layer.name);
                statement.bindText(2, key);
                if (row)
                    statement.bindBlob(3, *row);
                if (!statement.run())
                    return fail();
            }
        }
    }
    if (!keptExec(db_, "COMMIT"))
        return fail();
    ++transactions_;
    // Forgotten after a success, so the same failure is logged again if it returns later.
    lastFailure_.clear();
}

void KeptState::close()
{
    // Has to come first, while db_ is open. The hooks go next, so changes made after closing no
    // longer reach this object.
    flush();
    for (const Layer& layer : std::as_const(layers_))
        layer.layer->setKeptChanged({});
    // Closing checkpoints the log into the file and removes it.
    sqlite3_close(db_);
    db_ = nullptr;
}
