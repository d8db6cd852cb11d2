#include "data/db/sql_row.h"

#include "data/db/sql_error.h"

#include <sqlite3.h>

namespace tessaro {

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
    return values_.at(index);
}

std::optional<qint64> SqlRow::optInt64(const QString& column) const
{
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
    return values_ == other.values_ &&
           (columns_ == other.columns_ || columns_->names() == other.columns_->names());
}

} // namespace tessaro
