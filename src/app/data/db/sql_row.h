#pragma once

#include "data/db/sql_value.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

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
    // Refills one row in place while it steps a result.
    friend class SqlConnection;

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

} // namespace tessaro
