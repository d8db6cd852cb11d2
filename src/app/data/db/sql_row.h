#pragma once

#include "data/db/sql_value.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

struct sqlite3_stmt;
struct sqlite3_value;

namespace tessaro {

// The column names of one result, shared by all of its rows.
class SqlColumnNames {
public:
    explicit SqlColumnNames(QStringList names);

    [[nodiscard]] const QStringList& names() const { return names_; }
    // -1 when the result has no such column.
    [[nodiscard]] int indexOf(const QString& name) const { return index_.value(name, -1); }

private:
    QStringList names_;
    QHash<QString, int> index_;
};

// One result row, read by column name. Readers never depend on the position
// of a column: a table upgraded in place keeps its added columns at the end.
class SqlRow {
public:
    SqlRow(std::shared_ptr<const SqlColumnNames> columns, QList<SqlValue> values);

    [[nodiscard]] const QStringList& columnNames() const { return columns_->names(); }
    [[nodiscard]] const QList<SqlValue>& values() const { return values_; }
    [[nodiscard]] bool has(const QString& column) const { return columns_->indexOf(column) >= 0; }

    // Each throws SqlError when the row has no such column (a fault in the
    // statement, not in the data).
    [[nodiscard]] const SqlValue& value(const QString& column) const;
    [[nodiscard]] bool isNull(const QString& column) const { return value(column).isNull(); }
    [[nodiscard]] qint64 int64(const QString& column) const { return value(column).toInt64(); }
    [[nodiscard]] double real(const QString& column) const { return value(column).toDouble(); }
    [[nodiscard]] QString text(const QString& column) const { return value(column).toText(); }
    [[nodiscard]] QByteArray blob(const QString& column) const { return value(column).toBlob(); }
    // An empty optional for NULL.
    [[nodiscard]] std::optional<qint64> optInt64(const QString& column) const;
    [[nodiscard]] std::optional<QString> optText(const QString& column) const;

    // Equal when both hold the same columns with the same values.
    bool operator==(const SqlRow& other) const;

private:
    std::shared_ptr<const SqlColumnNames> columns_;
    QList<SqlValue> values_;
};

using SqlRows = QList<SqlRow>;

// Turns every row into a record with its static fromRow(const SqlRow&).
template <typename Record> [[nodiscard]] QList<Record> rowsAs(const SqlRows& rows)
{
    QList<Record> records;
    records.reserve(rows.size());
    for (const SqlRow& row : rows)
        records.append(Record::fromRow(row));
    return records;
}

// One value of the row a read is on while it steps, read in place from the
// statement: no SqlValue is made for it, so a read that turns every row into
// a model at once decodes each text once. Its readers convert as SqlValue's
// do. Valid until the statement steps on.
class SqlStepValue {
public:
    explicit SqlStepValue(sqlite3_value* value) : value_(value) {}

    // The kind select would read.
    [[nodiscard]] SqlValue::Type type() const;
    [[nodiscard]] bool isNull() const { return type() == SqlValue::Type::Null; }
    [[nodiscard]] qint64 toInt64() const;
    [[nodiscard]] double toDouble() const;
    [[nodiscard]] QString toText() const;
    // The stored bytes of a text or a blob; empty for any other kind.
    [[nodiscard]] QByteArrayView bytes() const;
    // The value as select reads it.
    [[nodiscard]] SqlValue value() const;

private:
    sqlite3_value* value_;
};

// The row a read is on while it steps, read by position. Valid only during
// the call it is handed to.
class SqlStepRow {
public:
    SqlStepRow(sqlite3_stmt* statement, std::shared_ptr<const SqlColumnNames> columns);

    [[nodiscard]] const QStringList& columnNames() const { return columns_->names(); }
    [[nodiscard]] int columnCount() const { return int(columns_->names().size()); }
    // 0 <= i < columnCount().
    [[nodiscard]] SqlStepValue at(int i) const;
    // The whole row as select reads it, to keep.
    [[nodiscard]] SqlRow toRow() const;

private:
    sqlite3_stmt* statement_;
    std::shared_ptr<const SqlColumnNames> columns_;
};

} // namespace tessaro
