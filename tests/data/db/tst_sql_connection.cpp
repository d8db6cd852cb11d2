/*
 * Runs a SQLite connection wrapper and its SQL helpers against a real database file in a temporary
 * directory. Each test function, and each row of a data-driven one, starts from a new connection
 * with two empty tables, notes and other. Tests with a _data partner get their inputs from it
 * through QFETCH. The change tests share one pattern: store rows, take the recorded changes to
 * empty the record, run the script, then take again and compare. Several tests end a failure by
 * using the same connection again, since an error must not leave it unusable.
 */
#include "data/db/sql_connection.h"
#include "data/db/sql_error.h"
#include "data/db/sql_helpers.h"

#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <limits>
#include <memory>
#include <stdexcept>

using namespace tessaro;

// QtTest passes data columns through QVariant, so a type used in addColumn and QFETCH must be
// declared as a metatype first. The declarations stand outside any namespace, as the macro
// requires.
Q_DECLARE_METATYPE(tessaro::SqlValue)
Q_DECLARE_METATYPE(tessaro::IdMatch)
Q_DECLARE_METATYPE(tessaro::SqlAssignments)

namespace {

// The table description is built on first use and lives until the program ends, so the returned
// reference stays valid. The same description creates the table in init() and is handed to insert,
// update, upsert and deleteByIds, so the stored table and the checks on values agree.
const SqlTable& notesTable()
{
    // The tests lean on how the columns differ: topic refuses NULL and has no default, so an
    // insert must give it; body refuses NULL but falls back to '' when absent; ref accepts NULL;
    // id is assigned when left out.
    static const SqlTable table(
        QStringLiteral("notes"),
        {
            SqlColumn{QStringLiteral("id"), SqlType::Integer, false, {}, true},
            SqlColumn{QStringLiteral("topic"), SqlType::Text, false, {}},
            SqlColumn{QStringLiteral("body"), SqlType::Text, false, QStringLiteral("''")},
            SqlColumn{QStringLiteral("ref"), SqlType::Text, true, {}},
        });
    return table;
}

} // namespace

// QtTest runs each private slot as a test, with init() before and cleanup() after every run, also
// between the rows of one data table. No test can therefore depend on rows another one stored.
class TestSqlConnection : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    // Declared after dir_ so that it is destroyed first: members go in reverse order, and the
    // connection has to let go of its file before the directory is removed.
    std::unique_ptr<SqlConnection> db_;

    // COUNT(*) without grouping yields exactly one row even for an empty table, so the result is
    // dereferenced without a check. The table name is joined into the SQL because SQLite cannot
    // bind identifiers; pass only fixed names.
    qint64 count(const QString& table)
    {
        return db_->selectOne(QStringLiteral("SELECT COUNT(*) AS n FROM ") + table)
            ->int64(QStringLiteral("n"));
    }

private slots:
    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        db_ = std::make_unique<SqlConnection>();
        // The folders nested/folder do not exist in the new directory, so opening succeeds only if
        // the connection creates the missing parents.
        db_->open(dir_->filePath(QStringLiteral("nested/folder/test.sqlite")));
        // Both tables are made by one script, which also shows that it runs more than one
        // statement. The changes are taken afterwards and dropped, so that a test sees only what
        // its own writes record.
        db_->executeScript(notesTable().createSql() +
                           QStringLiteral("; CREATE TABLE other (id INTEGER PRIMARY KEY, v TEXT)"));
        (void)db_->takeChangedTables();
    }
    void cleanup()
    {
        // The connection is closed before the directory goes, because some platforms refuse to
        // delete a file that is still open.
        db_.reset();
        dir_.reset();
    }

    void opensInWalMode()
    {
        QCOMPARE(db_->selectOne(QStringLiteral("PRAGMA journal_mode"))->values().value(0).toText(),
                 QStringLiteral("wal"));
    }

    void bindsAndReadsEveryType_data()
    {
        QTest::addColumn<SqlValue>("value");
        QTest::addColumn<int>("type");
        QTest::newRow("null") << SqlValue() << int(SqlValue::Type::Null);
        QTest::newRow("zero") << SqlValue(0) << int(SqlValue::Type::Integer);
        // The two ends of the 64-bit range would come back changed if a value passed through a
        // double, which is exact only up to 2^53.
        QTest::newRow("int64 max")
            << SqlValue(std::numeric_limits<qint64>::max()) << int(SqlValue::Type::Integer);
        QTest::newRow("int64 min")
            << SqlValue(std::numeric_limits<qint64>::min()) << int(SqlValue::Type::Integer);
        QTest::newRow("double") << SqlValue(-1.25e-7) << int(SqlValue::Type::Real);
        // A null QString counts as empty text, not as SQL NULL; only a default SqlValue means
        // NULL.
        QTest::newRow("empty text") << SqlValue(QString()) << int(SqlValue::Type::Text);
        QTest::newRow("text with quotes, CJK and emoji")
            << SqlValue(QStringLiteral("it's \"你好\" 😀; DROP TABLE notes"))
            << int(SqlValue::Type::Text);
        // The length 3 is given explicitly, since the text would otherwise end at the NUL and
        // reach the database as "a".
        QTest::newRow("text with NUL")
            << SqlValue(QString::fromUtf16(u"a\0b", 3)) << int(SqlValue::Type::Text);
        // The explicit length 4 keeps the zero bytes at both ends; without it the array would be
        // empty.
        QTest::newRow("blob with zero bytes")
            << SqlValue(QByteArray("\x00\x01\xff\x00", 4)) << int(SqlValue::Type::Blob);
        // SQLite has no boolean type, so true is expected back as an integer.
        QTest::newRow("flag") << SqlValue(true) << int(SqlValue::Type::Integer);
    }
    void bindsAndReadsEveryType()
    {
        QFETCH(SqlValue, value);
        QFETCH(int, type);
        // The value is bound twice: v brings it back through the wrapper, while t is SQLite's own
        // view of what arrived.
        const auto row =
            db_->selectOne(QStringLiteral("SELECT ? AS v, typeof(?) AS t"), {value, value});
        QVERIFY(row);
        QCOMPARE(int(row->value(QStringLiteral("v")).type()), type);
        QCOMPARE(row->value(QStringLiteral("v")), value);
        // Fails when SQLite received NULL although the value was not null, so a value lost in
        // binding is told apart from a real NULL.
        QVERIFY(row->text(QStringLiteral("t")) != QStringLiteral("null") || value.isNull());
    }

    // The texts of one statement are written as UTF-8 into one buffer: each
    // must reach SQLite as exactly the bytes toUtf8() gives (half a surrogate
    // pair as '?'), whatever its neighbours and however long they all are.
    void bindsTextsAsTheirUtf8_data()
    {
        QTest::addColumn<QStringList>("texts");
        const QString cjk = QStringLiteral("你好，世界 😀 ");
        QTest::newRow("plain and empty")
            << QStringList{QStringLiteral("a"), QString(), QStringLiteral("b")};
        // Surrogates without their partner have no UTF-8 form. In the first text the lone D800
        // becomes '?', so the bytes are 61 3F 62. The literal is split before "b" because b is a
        // hex digit and would otherwise be read as part of the escape.
        QTest::newRow("half pairs")
            << QStringList{QString::fromUtf16(u"a\xD800" "b"), QString::fromUtf16(u"\xDC00x"),
                           QString::fromUtf16(u"x\xD83D"), QStringLiteral("after 😀")};
        // The first text is 200 times 21 bytes, 4200 in all, and the second is 900 question marks.
        // As each text is bound twice, the statement carries 2 * (4200 + 900 + 4) = 10208 bytes,
        // which makes a shared buffer grow.
        QTest::newRow("more than a row's worth")
            << QStringList{cjk.repeated(200), QString::fromUtf16(u"\xD800").repeated(900),
                           QStringLiteral("tail")};
    }
    void bindsTextsAsTheirUtf8()
    {
        QFETCH(QStringList, texts);
        QString sql = QStringLiteral("SELECT ");
        SqlParams params;
        // Adds two columns and two values per text. For i = 1 the piece is ", hex(?) AS h1,
        // typeof(?) AS t1"; the first arg fills the separator and the second fills both places of
        // %2. The values must be appended in the order of the question marks.
        for (qsizetype i = 0; i < texts.size(); ++i) {
            sql += QStringLiteral("%1hex(?) AS h%2, typeof(?) AS t%2").arg(i ? u", " : u"").arg(i);
            params << texts.at(i) << texts.at(i);
        }
        const auto row = db_->selectOne(sql, params);
        QVERIFY(row);
        for (qsizetype i = 0; i < texts.size(); ++i) {
            // hex() shows the stored bytes in capitals, hence toUpper(). Comparing bytes rather
            // than text also catches an error that decoding would hide.
            QCOMPARE(row->text(QStringLiteral("h%1").arg(i)),
                     QString::fromLatin1(texts.at(i).toUtf8().toHex().toUpper()));
            // hex() gives an empty string for NULL as well as for empty text, so only the type
            // shows that the empty text was not bound as NULL.
            QCOMPARE(row->text(QStringLiteral("t%1").arg(i)), QStringLiteral("text"));
        }
    }

    void readsColumnsByNameNotPosition()
    {
        db_->execute(QStringLiteral("INSERT INTO notes (topic, body, ref) VALUES (?, ?, ?)"),
                     {QStringLiteral("t"), QStringLiteral("b"), SqlValue()});
        // The columns are asked for in another order than they were inserted and declared, so a
        // lookup by position would return the wrong texts.
        const auto row = db_->selectOne(QStringLiteral("SELECT ref, body, topic, id FROM notes"));
        QCOMPARE(row->text(QStringLiteral("topic")), QStringLiteral("t"));
        QCOMPARE(row->text(QStringLiteral("body")), QStringLiteral("b"));
        // A stored NULL reads as nullopt, while a column the row does not have throws, so a
        // misspelt name is not mistaken for NULL.
        QCOMPARE(row->optText(QStringLiteral("ref")), std::nullopt);
        QCOMPARE(row->optInt64(QStringLiteral("id")), std::optional<qint64>(1));
        QVERIFY_THROWS_EXCEPTION(SqlError, (void)row->value(QStringLiteral("missing")));
    }

    // The row handed to the callback is the statement's current one; what
    // the callback keeps (toRow) must be what a select gives.
    void forEachRowHandsEveryRowAsSelectReadsIt()
    {
        const QString insert = QStringLiteral("INSERT INTO notes (topic, body, ref) VALUES (?, ?, ?)");
        db_->execute(insert, {QStringLiteral("a"), QStringLiteral("你好"), SqlValue()});
        // The null QString goes into body, which refuses NULL, so this insert works only because
        // it is bound as empty text.
        db_->execute(insert, {QStringLiteral("b"), QString(), QStringLiteral("r")});
        db_->execute(insert, {QStringLiteral("c"), QStringLiteral("x"), SqlValue(7)});
        const QString sql = QStringLiteral("SELECT * FROM notes WHERE topic <> ? ORDER BY id");
        const SqlParams params{QStringLiteral("none")};
        SqlRows kept;
        QStringList topicsDuringTheCall;
        db_->forEachRow(sql, params, [&](const SqlStepRow& row) {
            QCOMPARE(row.columnCount(), 4);
            // A stepping row is read by position, so the position of topic is looked up in the
            // names the statement reports rather than assumed from the table's column order.
            const int topic = int(row.columnNames().indexOf(QStringLiteral("topic")));
            topicsDuringTheCall.append(row.at(topic).toText());
            kept.append(row.toRow());
        });
        QCOMPARE(topicsDuringTheCall, (QStringList{"a", "b", "c"}));
        // Compares whole rows kept beyond the callback with a separate select of the same
        // statement, so a kept row that still pointed into the statement's current row would
        // differ.
        QCOMPARE(kept, db_->select(sql, params));
        // No row: fn is not called.
        db_->forEachRow(sql, {QStringLiteral("a")}, [&](const SqlStepRow&) {});
        int calls = 0;
        db_->forEachRow(QStringLiteral("SELECT * FROM notes WHERE id > 99"), {},
                        [&](const SqlStepRow&) { ++calls; });
        QCOMPARE(calls, 0);
    }

    // A stepping row's value reads and converts as select's SqlValue of it,
    // whatever is stored; its bytes are the stored ones.
    void aSteppingValueReadsAsSelectsValue_data()
    {
        QTest::addColumn<QString>("expression");
        // The expression is both the name of the data row and its value, so a failure names the
        // SQL literal that caused it.
        const auto row = [](const char* expression) {
            QTest::newRow(expression) << QString::fromUtf8(expression);
        };
        row("NULL");
        row("0");
        row("-9223372036854775808");
        row("2.5");
        row("-1e300");
        row("''");
        // This and the next three texts look like numbers only in part: a number with a tail, one
        // between spaces, a hex prefix and an exponent. They check that both ways of reading turn
        // such text into the same number, whatever that number is.
        row("'12abc'");
        row("' 7 '");
        row("'0x1F'");
        row("'-3.9e2'");
        row("'你好 😀'");
        row("X''");
        row("X'00FF'");
        row("CAST('42' AS BLOB)");
        row("CAST(X'41FF42C3' AS TEXT)"); // not UTF-8
        row("CAST(X'EFBBBF7B7D' AS TEXT)"); // a byte order mark
    }
    void aSteppingValueReadsAsSelectsValue()
    {
        QFETCH(QString, expression);
        // One arg call fills both places of %1, so h holds the hex form of the same expression
        // that v returns and serves as the reference for its bytes.
        const QString sql =
            QStringLiteral("SELECT %1 AS v, hex(%1) AS h").arg(expression);
        // The row is kept as a copy for the whole test, because expected refers into it and the
        // callback below still uses it.
        const SqlRow kept = *db_->selectOne(sql);
        const SqlValue& expected = kept.values().at(0);
        int calls = 0;
        db_->forEachRow(sql, {}, [&](const SqlStepRow& row) {
            ++calls;
            const SqlStepValue value = row.at(0);
            QCOMPARE(value.type(), expected.type());
            QCOMPARE(value.isNull(), expected.isNull());
            QCOMPARE(value.value(), expected);
            QCOMPARE(value.toInt64(), expected.toInt64());
            QCOMPARE(value.toDouble(), expected.toDouble());
            QCOMPARE(value.toText(), expected.toText());
            // Only text and blobs have stored bytes to compare. hex() of a number gives the digits
            // of its text form, 322E35 for 2.5, so numbers and NULL are expected to have no bytes
            // instead.
            const bool holdsBytes = expected.type() == SqlValue::Type::Text ||
                                    expected.type() == SqlValue::Type::Blob;
            // Read after the conversions to numbers and text, so a conversion that altered the
            // stored value would show here.
            QCOMPARE(value.bytes().toByteArray(),
                     holdsBytes ? QByteArray::fromHex(row.at(1).toText().toLatin1())
                                : QByteArray());
            QCOMPARE(row.toRow(), kept);
        });
        // Without this count the test would pass if the callback never ran, as the comparisons
        // above are all inside it.
        QCOMPARE(calls, 1);
    }

    void forEachRowRefusesWritesAndRecoversFromAThrow_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("throwInCallback");
        // With RETURNING a DELETE yields rows like a query does, so the rows alone do not show
        // that a statement only reads.
        QTest::newRow("a write is refused before it runs")
            << QStringLiteral("DELETE FROM notes RETURNING id") << false;
        QTest::newRow("a callback that throws ends the read")
            << QStringLiteral("SELECT id FROM notes") << true;
        QTest::newRow("a bad statement") << QStringLiteral("SELECT nope FROM notes") << false;
    }
    void forEachRowRefusesWritesAndRecoversFromAThrow()
    {
        QFETCH(QString, sql);
        QFETCH(bool, throwInCallback);
        for (const char* topic : {"a", "b"})
            db_->execute(QStringLiteral("INSERT INTO notes (topic) VALUES (?)"),
                         {QString::fromLatin1(topic)});
        int calls = 0;
        // The cases fail with different exception types, so their common base is expected here.
        QVERIFY_THROWS_EXCEPTION(std::exception, db_->forEachRow(sql, {}, [&](const SqlStepRow&) {
            ++calls;
            if (throwInCallback)
                throw std::runtime_error("stop");
        }));
        // The throwing callback must be left at the first of the two rows; in the other cases it
        // must not be reached at all.
        QCOMPARE(calls, throwInCallback ? 1 : 0);
        // Both rows are still there, which shows that the DELETE was refused before it changed
        // anything, not undone by the callback's absence.
        QCOMPARE(count(QStringLiteral("notes")), 2);
        // The connection and the cached statement stay usable.
        if (throwInCallback) {
            // The same SQL text is run again and must deliver both rows from the start, not carry
            // on after the row where the callback threw.
            calls = 0;
            db_->forEachRow(sql, {}, [&](const SqlStepRow&) { ++calls; });
            QCOMPARE(calls, 2);
        }
        db_->execute(QStringLiteral("DELETE FROM notes"));
        QCOMPARE(count(QStringLiteral("notes")), 0);
    }

    void refusesAWrongNumberOfValues_data()
    {
        // The statement below has two placeholders, so 1 and 3 values miss on either side. SQLite
        // itself would treat an unbound placeholder as NULL, so too few values need a check of
        // their own.
        QTest::addColumn<int>("values");
        QTest::newRow("too few") << 1;
        QTest::newRow("too many") << 3;
    }
    void refusesAWrongNumberOfValues()
    {
        QFETCH(int, values);
        SqlParams params;
        for (int i = 0; i < values; ++i)
            params.append(QStringLiteral("x"));
        QVERIFY_THROWS_EXCEPTION(
            SqlError,
            db_->execute(QStringLiteral("INSERT INTO notes (topic, body) VALUES (?, ?)"), params));
        QCOMPARE(count(QStringLiteral("notes")), 0);
        // The statement stays usable with the right values.
        db_->execute(QStringLiteral("INSERT INTO notes (topic, body) VALUES (?, ?)"),
                     {QStringLiteral("a"), QStringLiteral("b")});
        QCOMPARE(count(QStringLiteral("notes")), 1);
    }

    void reusesPreparedStatements()
    {
        const QString sql = QStringLiteral("INSERT INTO notes (topic) VALUES (?)");
        db_->execute(sql, {QStringLiteral("first")});
        // Read after the first run, when the INSERT is already counted, and compared before
        // count() runs, whose SELECT is another statement.
        const int cached = db_->cachedStatementCount();
        for (int i = 0; i < 50; ++i)
            db_->execute(sql, {QStringLiteral("more")});
        QCOMPARE(db_->cachedStatementCount(), cached);
        // One first insert and 50 more make 51, so reusing a statement also binds and runs it anew
        // each time.
        QCOMPARE(count(QStringLiteral("notes")), 51);
    }

    void keepsTheStatementCacheBounded()
    {
        // Each number gives a different SQL text and so a separate statement, 40 more than the
        // cache may hold.
        for (int i = 0; i < SqlConnection::kStatementCacheSize + 40; ++i)
            (void)db_->select(QStringLiteral("SELECT %1 AS n").arg(i));
        QVERIFY(db_->cachedStatementCount() <= SqlConnection::kStatementCacheSize);
        // This text was among the first to be prepared. Whether it is still cached or prepared
        // again, it must give its result.
        QCOMPARE(db_->selectOne(QStringLiteral("SELECT 3 AS n"))->int64(QStringLiteral("n")), 3);
    }

    void transactionRollsBackOnException()
    {
        // The committed row gives the transaction something to delete. Its change is taken right
        // away, so that the last check speaks only of the transaction's writes.
        db_->execute(QStringLiteral("INSERT INTO other (v) VALUES ('kept')"));
        (void)db_->takeChangedTables();
        // The callback's own exception type must arrive here, so the transaction rolls back and
        // passes the exception on unchanged.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, db_->transaction([](SqlConnection& c) {
            c.execute(QStringLiteral("INSERT INTO notes (topic) VALUES ('lost')"));
            c.execute(QStringLiteral("DELETE FROM other"));
            throw std::runtime_error("stop");
        }));
        QVERIFY(!db_->inTransaction());
        QCOMPARE(count(QStringLiteral("notes")), 0);
        // The one row shows that the DELETE was undone too, not only the INSERT before it.
        QCOMPARE(count(QStringLiteral("other")), 1);
        QVERIFY(db_->takeChangedTables().isEmpty());
    }

    void nestedTransactionRollsBackOnlyItsOwnPart()
    {
        // The inner exception is caught inside the outer callback, so the outer transaction sees
        // no failure and commits. Only "inner" may be missing: the row written before the nested
        // part and the one written after it both stay.
        db_->transaction([](SqlConnection& c) {
            c.execute(QStringLiteral("INSERT INTO notes (topic) VALUES ('outer')"));
            try {
                c.transaction([](SqlConnection& inner) {
                    inner.execute(QStringLiteral("INSERT INTO notes (topic) VALUES ('inner')"));
                    throw std::runtime_error("inner fails");
                });
            } catch (const std::runtime_error&) {
            }
            c.execute(QStringLiteral("INSERT INTO notes (topic) VALUES ('after')"));
        });
        const SqlRows rows = db_->select(QStringLiteral("SELECT topic FROM notes ORDER BY id"));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).text(QStringLiteral("topic")), QStringLiteral("outer"));
        QCOMPARE(rows.at(1).text(QStringLiteral("topic")), QStringLiteral("after"));
    }

    void tracksTheTablesCommittedWritesChanged_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("changed");
        QTest::newRow("insert") << "INSERT INTO notes (topic) VALUES ('a')" << QStringList{"notes"};
        // A statement that ran but changed no row does not count as a change of its table.
        QTest::newRow("update of no row")
            << "UPDATE notes SET body = 'x' WHERE id = 99" << QStringList{};
        // SQLite empties a table without visiting its rows when a DELETE has no WHERE, and then
        // does not call its update hook, so this case needs its own handling.
        QTest::newRow("delete of every row (truncation)")
            << "DELETE FROM other" << QStringList{"other"};
        QTest::newRow("a read") << "SELECT * FROM notes" << QStringList{};
        QTest::newRow("rolled back")
            << "BEGIN; INSERT INTO notes (topic) VALUES ('a'); ROLLBACK" << QStringList{};
        QTest::newRow("committed transaction over two tables")
            << "BEGIN; INSERT INTO notes (topic) VALUES ('a'); INSERT INTO other (v) VALUES ('b'); "
               "COMMIT"
            << QStringList{"notes", "other"};
    }
    void tracksTheTablesCommittedWritesChanged()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, changed);
        // Gives the truncation case a row to remove. Taking the changes afterwards keeps this
        // insert out of the result.
        db_->execute(QStringLiteral("INSERT INTO other (v) VALUES ('seed')"));
        (void)db_->takeChangedTables();
        db_->executeScript(script);
        QStringList seen = db_->takeChangedTables().values();
        // The changed tables come as a set without an order, so they are sorted; the expected
        // lists must be written in alphabetical order.
        seen.sort();
        QCOMPARE(seen, changed);
    }

    // Watches that follow rows need the ids of the rows a commit changed, or
    // to know that they are not all known.
    void tracksTheRowIdsCommittedWritesChanged_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QList<qint64>>("notes"); // {-1}: changed without known ids
        QTest::addColumn<bool>("other");          // other changed too
        QTest::newRow("insert") << "INSERT INTO notes (id, topic) VALUES (7, 'a')"
                                << QList<qint64>{7} << false;
        QTest::newRow("update of one row")
            << "UPDATE notes SET body = 'x' WHERE id = 2" << QList<qint64>{2} << false;
        QTest::newRow("delete of two rows")
            << "DELETE FROM notes WHERE id IN (1, 3)" << QList<qint64>{1, 3} << false;
        // The insert meets the stored id 2 and turns into an update, which is reported under that
        // same id.
        QTest::newRow("upsert of a stored row")
            << "INSERT INTO notes (id, topic) VALUES (2, 'b') ON CONFLICT (id) DO UPDATE SET "
               "topic = excluded.topic"
            << QList<qint64>{2} << false;
        QTest::newRow("delete of every row (truncation)")
            << "DELETE FROM notes" << QList<qint64>{-1} << false;
        // Writes ids 10 to 400, which is 391 rows. Beyond the limit the table is still reported as
        // changed, but with no ids at all rather than with a part of them, which a reader could
        // take for the full list.
        QTest::newRow("more rows than are kept")
            << "WITH RECURSIVE n(i) AS (SELECT 10 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
               "INSERT INTO notes (id, topic) SELECT i, 't' FROM n"
            << QList<qint64>{-1} << false;
        // The ids are expected in the order of the changes, 3 before 1. They are compared without
        // sorting, so the order matters here.
        QTest::newRow("two statements in one transaction, two tables")
            << "BEGIN; UPDATE notes SET body = 'y' WHERE id = 3; INSERT INTO other (id, v) "
               "VALUES (5, 'v'); UPDATE notes SET body = 'z' WHERE id = 1; COMMIT"
            << QList<qint64>{3, 1} << true;
        QTest::newRow("rolled back") << "BEGIN; UPDATE notes SET body = 'y'; ROLLBACK"
                                     << QList<qint64>{} << false;
    }
    void tracksTheRowIdsCommittedWritesChanged()
    {
        QFETCH(QString, script);
        QFETCH(QList<qint64>, notes);
        QFETCH(bool, other);
        db_->executeScript(QStringLiteral("INSERT INTO notes (id, topic) VALUES (1, 'a'), (2, "
                                          "'b'), (3, 'c')"));
        (void)db_->takeChanges();
        db_->executeScript(script);
        const SqlChanges changes = db_->takeChanges();
        // An empty list means notes must not be reported, while {-1} and real ids both mean it
        // must.
        QCOMPARE(changes.tables.contains(QStringLiteral("notes")), !notes.isEmpty());
        QCOMPARE(changes.tables.contains(QStringLiteral("other")), other);
        // Unknown ids are told by the absence of an entry in rows, while the table still stands in
        // tables. A reader has to check both and then treat every row as possibly changed.
        if (notes == QList<qint64>{-1})
            QVERIFY(!changes.rows.contains(QStringLiteral("notes")));
        else if (!notes.isEmpty())
            QCOMPARE(changes.rows.value(QStringLiteral("notes")), notes);
        // Taken once: the next take starts empty.
        QVERIFY(db_->takeChanges().isEmpty());
    }

    // A table kept by a column tells, for each value a changed row held
    // before or after its change, which rows changed, however many: a
    // reader of one value's rows knows whether a large write touched them.
    void keepsAKeyedTablesChangesByKey_data()
    {
        using Keys = QHash<QString, QList<qint64>>;
        QTest::addColumn<QString>("script");
        QTest::addColumn<Keys>("keys");
        QTest::newRow("insert") << "INSERT INTO notes (id, topic) VALUES (7, 'a')"
                                << Keys{{"a", {7}}};
        QTest::newRow("update of one key's rows")
            << "UPDATE notes SET body = 'x' WHERE topic = 'b'" << Keys{{"b", {2, 4}}};
        // The row leaves "b" and joins "c", so its id stands under both: readers of either topic
        // have to look again.
        QTest::newRow("update that moves a row to another key")
            << "UPDATE notes SET topic = 'c' WHERE id = 2" << Keys{{"b", {2}}, {"c", {2}}};
        // Row 2 with topic "b" is deleted to make room for the new row 2 with "z", so the deletion
        // must be recorded as well as the insert.
        QTest::newRow("a replace deletes the row in its way")
            << "INSERT OR REPLACE INTO notes (id, topic) VALUES (2, 'z')"
            << Keys{{"b", {2}}, {"z", {2}}};
        // For a table kept by a key, each deleted row is named under its topic, unlike the same
        // DELETE in the test above, which gives no ids.
        QTest::newRow("delete of every row (else a truncation)")
            << "DELETE FROM notes" << Keys{{"a", {1}}, {"b", {2, 4}}, {"c", {3}}};
        // The same 391 ids that are too many for the plain record; by key, all of them are
        // expected under "t".
        QList<qint64> many;
        for (qint64 id = 10; id <= 400; ++id)
            many.append(id);
        QTest::newRow("more rows than are named")
            << "WITH RECURSIVE n(i) AS (SELECT 10 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
               "INSERT INTO notes (id, topic) SELECT i, 't' FROM n"
            << Keys{{"t", many}};
        QTest::newRow("two statements in one transaction, and another table")
            << "BEGIN; UPDATE notes SET body = 'y' WHERE id = 3; INSERT INTO other (id, v) "
               "VALUES (5, 'v'); UPDATE notes SET body = 'z' WHERE id = 1; COMMIT"
            << Keys{{"c", {3}}, {"a", {1}}};
        QTest::newRow("rolled back") << "BEGIN; UPDATE notes SET body = 'y'; ROLLBACK" << Keys{};
    }
    void keepsAKeyedTablesChangesByKey()
    {
        using Keys = QHash<QString, QList<qint64>>;
        QFETCH(QString, script);
        QFETCH(Keys, keys);
        db_->executeScript(QStringLiteral("INSERT INTO notes (id, topic) VALUES (1, 'a'), (2, "
                                          "'b'), (3, 'c'), (4, 'b')"));
        // Set after the rows are stored, so their topics must be known for rows that existed
        // before. The changes taken next are those of the setup.
        db_->keepChangesBy(QStringLiteral("notes"), QStringLiteral("topic"));
        (void)db_->takeChanges();
        db_->executeScript(script);
        const SqlChanges changes = db_->takeChanges();
        QCOMPARE(changes.tables.contains(QStringLiteral("notes")), !keys.isEmpty());
        if (!keys.isEmpty()) {
            QVERIFY(changes.byKey.contains(QStringLiteral("notes")));
            Keys seen = changes.byKey.value(QStringLiteral("notes"));
            // The order of ids within one key is not part of what is tested, so they are sorted to
            // match the ascending lists above. The hash comparison ignores the order of the keys.
            for (QList<qint64>& rows : seen)
                std::sort(rows.begin(), rows.end());
            QCOMPARE(seen, keys);
        }
        // Only the table named in keepsChangesBy gets an entry by key, even in the case where
        // other was written too.
        QVERIFY(!changes.byKey.contains(QStringLiteral("other")));
    }

    void aKeyWithoutItsColumnIsRefused()
    {
        QVERIFY_THROWS_EXCEPTION(SqlError, db_->keepChangesBy(QStringLiteral("notes"),
                                                             QStringLiteral("missing")));
    }

    void truncationIsSeenThroughTheCachedStatementToo()
    {
        db_->execute(QStringLiteral("INSERT INTO other (v) VALUES ('v')"));
        (void)db_->takeChangedTables();
        // Here the DELETE without WHERE goes through execute() instead of a script. It must return
        // the number of rows removed, 1, and still report the table.
        QCOMPARE(db_->execute(QStringLiteral("DELETE FROM other")), 1);
        QCOMPARE(db_->takeChangedTables(), QSet<QString>{QStringLiteral("other")});
    }

    void insertChecksTheValuesBeforeAnySql_data()
    {
        QTest::addColumn<SqlAssignments>("values");
        QTest::addColumn<QStringList>("problems");
        QTest::newRow("required column absent")
            << SqlAssignments{{"body", QStringLiteral("b")}} << QStringList{"topic"};
        // An explicit NULL is refused for body although it has a default: the default stands in
        // for an absent column, not for a NULL. All three problems are reported together, not just
        // the first.
        QTest::newRow("NULL in a non-null column and an unknown column")
            << SqlAssignments{{"topic", SqlValue()}, {"body", SqlValue()}, {"nope", 1}}
            << QStringList{"topic", "body", "nope"};
        QTest::newRow("NULL where nullable is fine")
            << SqlAssignments{{"topic", QStringLiteral("t")}, {"ref", SqlValue()}} << QStringList{};
    }
    void insertChecksTheValuesBeforeAnySql()
    {
        QFETCH(SqlAssignments, values);
        QFETCH(QStringList, problems);
        // One body serves both outcomes: a valid insert goes on to the checks after the call, a
        // refused one to the handler. Each side checks that the case expected it and that the row
        // was stored or not.
        try {
            db_->insert(notesTable(), values);
            QVERIFY(problems.isEmpty());
            QCOMPARE(count(QStringLiteral("notes")), 1);
        } catch (const InvalidDataError& e) {
            QStringList fields;
            // A problem begins with the name of its column and a colon, so the part before the
            // first colon is enough and the rest of the wording may change.
            for (const QString& p : e.problems())
                fields.append(p.section(u':', 0, 0));
            QCOMPARE(fields, problems);
            QCOMPARE(count(QStringLiteral("notes")), 0);
        }
    }

    void updateWithoutValuesRunsNoSql()
    {
        db_->execute(QStringLiteral("INSERT INTO notes (topic) VALUES ('t')"));
        (void)db_->takeChangedTables();
        // Row 1 exists, so the 0 comes from the empty list of values and not from a missing row.
        // An UPDATE needs at least one column to set, so there is no statement to run.
        QCOMPARE(db_->update(notesTable(), {}, QStringLiteral("id"), 1), 0);
        QVERIFY(db_->takeChangedTables().isEmpty());
        QCOMPARE(
            db_->update(notesTable(), {{"body", QStringLiteral("new")}}, QStringLiteral("id"), 1),
            1);
        QCOMPARE(
            db_->selectOne(QStringLiteral("SELECT body FROM notes"))->text(QStringLiteral("body")),
            QStringLiteral("new"));
        // The key column becomes part of the SQL text and cannot be bound, so something that is
        // not a column name is refused. Run as SQL, this condition would match every row.
        QVERIFY_THROWS_EXCEPTION(InvalidDataError,
                                 db_->update(notesTable(), {{"body", QStringLiteral("x")}},
                                             QStringLiteral("id = 1 OR 1"), 1));
    }

    void upsertUpdatesOnlyTheGivenColumns()
    {
        const qint64 id = db_->insert(
            notesTable(), {{"topic", QStringLiteral("t")}, {"body", QStringLiteral("b")}});
        // Reuses the id that the first insert returned, which makes this a conflict. Only topic is
        // given, so body must keep "b" and not fall back to its default ''.
        db_->insert(notesTable(), {{"id", id}, {"topic", QStringLiteral("t2")}},
                    OnConflict::UpdateAll);
        const auto row = db_->selectOne(QStringLiteral("SELECT * FROM notes"));
        QCOMPARE(row->text(QStringLiteral("topic")), QStringLiteral("t2"));
        QCOMPARE(row->text(QStringLiteral("body")), QStringLiteral("b"));
        QCOMPARE(count(QStringLiteral("notes")), 1);
    }

    void deletesByAJsonListOfIds_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("listed");
        QTest::addColumn<IdMatch>("match");
        QTest::newRow("1000 listed, in") << 1500 << 1000 << IdMatch::In;
        QTest::newRow("1000 listed, not in") << 1500 << 1000 << IdMatch::NotIn;
        // More ids than SQLite accepts as separate parameters (32766).
        QTest::newRow("40000 listed, not in") << 40010 << 40000 << IdMatch::NotIn;
        // The empty list is the edge case: "in" must delete nothing, and "not in" must delete all
        // 10 rows.
        QTest::newRow("none listed, in") << 10 << 0 << IdMatch::In;
        QTest::newRow("none listed, not in") << 10 << 0 << IdMatch::NotIn;
    }
    void deletesByAJsonListOfIds()
    {
        QFETCH(int, stored);
        QFETCH(int, listed);
        QFETCH(IdMatch, match);
        QStringList topics;
        // One transaction around all inserts avoids a commit per row, which matters with 40010
        // rows.
        db_->transaction([&](SqlConnection& c) {
            for (int i = 0; i < stored; ++i) {
                // Ids with quotes and LIKE characters must be taken literally.
                const QString topic = QStringLiteral("t'%1\"_%").arg(i);
                c.insert(notesTable(), {{"topic", topic}});
                if (i < listed)
                    topics.append(topic);
            }
        });
        // With 1500 stored and 1000 listed, "in" deletes 1000 and "not in" 500; with 40010 and
        // 40000, "not in" deletes 10.
        const qint64 expected = match == IdMatch::In ? listed : stored - listed;
        QCOMPARE(db_->deleteByIds(notesTable(), QStringLiteral("topic"), jsonIdList(topics), match),
                 expected);
        QCOMPARE(count(QStringLiteral("notes")), stored - expected);
        const auto first = db_->selectOne(QStringLiteral("SELECT MIN(id) AS id FROM notes"));
        // The listed topics have the lowest ids. After "in" with 1000 listed the first row left is
        // 1001; after "not in" it is 1. When nothing is left MIN gives NULL, so the id is not
        // read.
        if (stored > expected)
            QCOMPARE(first->int64(QStringLiteral("id")), match == IdMatch::In ? listed + 1 : 1);
        QVERIFY_THROWS_EXCEPTION(
            InvalidDataError,
            db_->deleteByIds(notesTable(), QStringLiteral("id) OR (1"), jsonIdList(topics)));
    }

    void jsonListKeepsLargeIntegersExact()
    {
        // 2^53 + 1 is the first positive integer a double cannot hold. It would round to big - 1,
        // the id of the row "near", and the wrong row would be deleted.
        const qint64 big = (qint64(1) << 53) + 1;
        db_->insert(notesTable(), {{"id", big}, {"topic", QStringLiteral("big")}});
        db_->insert(notesTable(), {{"id", big - 1}, {"topic", QStringLiteral("near")}});
        QCOMPARE(
            db_->deleteByIds(notesTable(), QStringLiteral("id"), jsonIdList(QList<qint64>{big})),
            1);
        QCOMPARE(db_->selectOne(QStringLiteral("SELECT topic FROM notes"))
                     ->text(QStringLiteral("topic")),
                 QStringLiteral("near"));
        QCOMPARE(jsonIdList(QList<qint64>{std::numeric_limits<qint64>::min(), -1, 0,
                                          std::numeric_limits<qint64>::max()})
                     .toText(),
                 QStringLiteral("[-9223372036854775808,-1,0,9223372036854775807]"));
        // No ids give an empty JSON array, not an empty text, which would not be valid JSON.
        QCOMPARE(jsonIdList(QList<qint64>{}).toText(), QStringLiteral("[]"));
    }

    void likeEscapeMatchesOnlyTheLiteralNeedle_data()
    {
        QTest::addColumn<QString>("needle");
        QTest::addColumn<QStringList>("matches");
        // Stored: 100%  1000  a_b  axb  c\d  c\\d  cd  50%_\x  50ab\x
        QTest::newRow("percent") << "0%" << QStringList{"100%", "50%_\\x"};
        // Without escaping, the underscore would stand for any character and "axb" would match
        // too.
        QTest::newRow("underscore") << "a_b" << QStringList{"a_b"};
        // The stored text with two backslashes is no match: its c is followed by a second
        // backslash where the needle has d.
        QTest::newRow("backslash") << "c\\d" << QStringList{"c\\d"};
        QTest::newRow("all three") << "%_\\" << QStringList{"50%_\\x"};
        QTest::newRow("plain") << "xb" << QStringList{"axb"};
    }
    void likeEscapeMatchesOnlyTheLiteralNeedle()
    {
        QFETCH(QString, needle);
        QFETCH(QStringList, matches);
        for (const char* s :
             {"100%", "1000", "a_b", "axb", "c\\d", "c\\\\d", "cd", "50%_\\x", "50ab\\x"})
            db_->execute(QStringLiteral("INSERT INTO notes (topic) VALUES (?)"),
                         {QString::fromUtf8(s)});
        // In the SQL the escape character is a single backslash, and it must be the one
        // likeContains puts before special characters. Ordering by id gives the matches in the
        // order they were stored.
        const SqlRows rows = db_->select(
            QStringLiteral("SELECT topic FROM notes WHERE topic LIKE ? ESCAPE '\\' ORDER BY id"),
            {likeContains(needle)});
        QStringList found;
        for (const SqlRow& row : rows)
            found.append(row.text(QStringLiteral("topic")));
        QCOMPARE(found, matches);
    }

    void reportsConstraintErrorsWithTheirCodes()
    {
        db_->executeScript(QStringLiteral("CREATE UNIQUE INDEX u ON notes (topic)"));
        db_->execute(QStringLiteral("INSERT INTO notes (topic) VALUES ('same')"));
        try {
            // The index made above refuses the second row. The error must answer to both checks,
            // since a unique violation is a kind of constraint violation.
            db_->execute(QStringLiteral("INSERT INTO notes (topic) VALUES ('same')"));
            QFAIL("a duplicate was stored");
        } catch (const SqlError& e) {
            QVERIFY(e.isConstraintViolation());
            QVERIFY(e.isUniqueViolation());
        }
        QCOMPARE(count(QStringLiteral("notes")), 1);
    }

    void failedOpeningFailsEveryStatement()
    {
        // A plain file stands where the database path needs a folder, so the folder cannot be made
        // and opening must fail.
        QFile blocker(dir_->filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        SqlConnection broken;
        try {
            broken.open(dir_->filePath(QStringLiteral("blocker/db.sqlite")));
            QFAIL("opened a database below a file");
        } catch (const SqlError&) {
            // Hands the opening error to the connection, so that later statements fail with a
            // SqlError. It must be called inside the handler, where current_exception() still
            // holds the error.
            broken.failOpen(std::current_exception());
        }
        QVERIFY(!broken.isOpen());
        QVERIFY_THROWS_EXCEPTION(SqlError, (void)broken.select(QStringLiteral("SELECT 1")));
        QVERIFY_THROWS_EXCEPTION(SqlError, broken.ensureOpen());
    }
};

// The guiless main is enough, as nothing here needs a window or a display. The moc output is
// included after it because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(TestSqlConnection)
#include "tst_sql_connection.moc"
