#pragma once

#include "data/db/sql_row.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <initializer_list>

namespace tessaro::rowread {

// Lenient readers for turning stored rows into models. A column the row does
// not have, a NULL, or a value that does not read as the wanted kind gives
// the fallback, so a damaged or older row never stops a list from loading.
// Values are read as the lenient JSON readers read server values: a text
// that holds a whole number reads as that number, a number as its text.

// Where the wanted columns sit in the rows of one result, looked up by name
// once per result rather than once per row and column; -1 for a column the
// result does not have.
class ColumnPositions {
public:
    ColumnPositions(std::initializer_list<const char*> columns);

    // The positions in row's result, in the order the columns were given.
    // Rows of one result share their column names, so a whole result is
    // looked up once while its rows live.
    const QList<int>& in(const SqlRow& row) { return in(row.columnNames()); }
    const QList<int>& in(const SqlStepRow& row) { return in(row.columnNames()); }
    const QList<int>& in(const QStringList& result);

private:
    QStringList columns_;
    const QStringList* result_ = nullptr;
    QList<int> positions_;
};

// Each reads a kept row and a stepping one alike.
[[nodiscard]] QString text(const SqlRow& row, int position, const QString& fallback = {});
[[nodiscard]] QString text(const SqlStepRow& row, int position, const QString& fallback = {});
[[nodiscard]] qint64 integer(const SqlRow& row, int position, qint64 fallback = 0);
[[nodiscard]] qint64 integer(const SqlStepRow& row, int position, qint64 fallback = 0);
// A stored JSON object text; anything else (empty, malformed, a list) gives
// an empty map.
[[nodiscard]] QJsonObject jsonMap(const SqlRow& row, int position);
[[nodiscard]] QJsonObject jsonMap(const SqlStepRow& row, int position);

} // namespace tessaro::rowread
