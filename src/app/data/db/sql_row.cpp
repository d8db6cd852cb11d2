/*
 * Reads result rows in two ways: SqlRow owns its values and finds them by column name, while
 * SqlStepRow and SqlStepValue read the statement's current row in place, by position. Both share
 * one SqlColumnNames through a shared pointer, so the names are stored once per result. The
 * in-place readers handle the common kinds directly and pass the others through value(), so that
 * SqlValue's conversions apply. toRow() copies the current row into a SqlRow that outlives the
 * step.
 */
#include "data/db/sql_row.h"

#include "data/db/sql_error.h"

#include <sqlite3.h>

namespace tessaro {

// For the names id, name, id the loop stores id as 2, name as 1, then overwrites id with 0.
SqlColumnNames::SqlColumnNames(QStringList names) : names_(std::move(names))
{
    index_.reserve(names_.size());
    // The first of two equal names wins, as SQLite's own lookups do.
    for (int i = names_.size() - 1; i >= 0; --i)
        index_.insert(names_.at(i), i);
}

SqlRow::SqlRow(std::shared_ptr<const SqlColumnNames> columns, QList<SqlValue> values)
    : columns_(std::move(columns)), values_(std::move(values))
{}

const SqlValue& SqlRow::value(const QString& column) const
{
    const int index = columns_->indexOf(column);
    if (index < 0)
        throw SqlError(SQLITE_ERROR, SQLITE_ERROR,
                       QStringLiteral("no column \"%1\" in the result").arg(column));
    // The index comes from the names, so values_ must hold one value per name, in the same order.
    return values_.at(index);
}

std::optional<qint64> SqlRow::optInt64(const QString& column) const
{
    // value() throws for an absent column, so an empty optional means a stored NULL, which int64()
    // would not tell from 0.
    const SqlValue& v = value(column);
    if (v.isNull())
        return std::nullopt;
    return v.toInt64();
}

std::optional<QString> SqlRow::optText(const QString& column) const
{
    const SqlValue& v = value(column);
    if (v.isNull())
        return std::nullopt;
    return v.toText();
}

bool SqlRow::operator==(const SqlRow& other) const
{
    // Rows of one result share their names object, so the pointer test spares comparing the lists.
    // Across results the order of the columns counts too.
    return values_ == other.values_ &&
           (columns_ == other.columns_ || columns_->names() == other.columns_->names());
}

// The values are SQLite's unprotected ones: read without the connection's
// mutex, which is safe because a connection is used from one thread at a time.
SqlValue::Type SqlStepValue::type() const
{
    switch (sqlite3_value_type(value_)) {
    case SQLITE_INTEGER:
        return SqlValue::Type::Integer;
    case SQLITE_FLOAT:
        return SqlValue::Type::Real;
    case SQLITE_TEXT:
        return SqlValue::Type::Text;
    case SQLITE_BLOB:
        return SqlValue::Type::Blob;
    default:
        return SqlValue::Type::Null;
    }
}

qint64 SqlStepValue::toInt64() const
{
    switch (sqlite3_value_type(value_)) {
    case SQLITE_INTEGER:
        return sqlite3_value_int64(value_);
    case SQLITE_NULL:
        return 0;
    default:
        // SqlValue's conversions, not SQLite's own.
        return value().toInt64();
    }
}

double SqlStepValue::toDouble() const
{
    switch (sqlite3_value_type(value_)) {
    case SQLITE_INTEGER:
        return double(sqlite3_value_int64(value_));
    case SQLITE_FLOAT:
        return sqlite3_value_double(value_);
    case SQLITE_NULL:
        return 0;
    default:
        return value().toDouble();
    }
}

QString SqlStepValue::toText() const
{
    switch (sqlite3_value_type(value_)) {
    case SQLITE_TEXT:
    case SQLITE_BLOB:
        // A blob is decoded as UTF-8 just like a text, without building a SqlValue first.
        return QString::fromUtf8(bytes());
    case SQLITE_NULL:
        return {};
    default:
        return value().toText();
    }
}

// The view points into memory owned by SQLite, so it must be copied to be kept past the step. A
// zero-length blob may give a null pointer with size 0, which is still a proper empty view.
QByteArrayView SqlStepValue::bytes() const
{
    const void* data = nullptr;
    switch (sqlite3_value_type(value_)) {
    case SQLITE_TEXT:
        data = sqlite3_value_text(value_);
        break;
    case SQLITE_BLOB:
        data = sqlite3_value_blob(value_);
        break;
    default:
        return {};
    }
    // After the pointer: the size is that of the form last taken.
    return QByteArrayView(static_cast<const char*>(data), sqlite3_value_bytes(value_));
}

SqlValue SqlStepValue::value() const
{
    switch (sqlite3_value_type(value_)) {
    case SQLITE_INTEGER:
        return static_cast<qint64>(sqlite3_value_int64(value_));
    case SQLITE_FLOAT:
        return sqlite3_value_double(value_);
    case SQLITE_TEXT:
        return QString::fromUtf8(bytes());
    case SQLITE_BLOB:
        // toByteArray() makes a deep copy, so the SqlValue does not depend on the statement.
        return bytes().toByteArray();
    default:
        return {};
    }
}

SqlStepRow::SqlStepRow(sqlite3_stmt* statement, std::shared_ptr<const SqlColumnNames> columns)
    : statement_(statement), columns_(std::move(columns))
{}

SqlStepValue SqlStepRow::at(int i) const
{
    return SqlStepValue(sqlite3_column_value(statement_, i));
}

SqlRow SqlStepRow::toRow() const
{
    const int count = columnCount();
    QList<SqlValue> values;
    values.reserve(count);
    // Values are appended in column order, which keeps them aligned with the positions in the
    // shared columns_.
    for (int i = 0; i < count; ++i)
        values.append(at(i).value());
    return SqlRow(columns_, std::move(values));
}

} // namespace tessaro
