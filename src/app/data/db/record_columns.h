#pragma once

#include "data/db/record_fields.h"
#include "data/db/record_text.h"
#include "data/db/sql_row.h"
#include "data/db/sql_table.h"
#include "data/db/value.h"

#include <QString>
#include <optional>
#include <type_traits>

// The columns of each stored record are described once, as a list
//
//   X(field, "column", C++ type, kind, initial value)
//
// in table order (db_message_columns.h and its neighbours). The row record,
// its companion, the row reader, the debug and JSON forms and the table's
// shape are all expanded from that list, so a column is added in one place
// (plus the migration step that adds it to older files).
//
// kind: RowId (the INTEGER autoincrement key), Required (text that must be
// given on insert), Nullable (NULL until set), Defaulted (NOT NULL with the
// initial value as its SQL default).

namespace tessaro::columns {

enum class Kind { RowId, Required, Nullable, Defaulted };

template <typename T> struct Stored {
    using Type = T;
    static constexpr bool nullable = false;
};
template <typename T> struct Stored<std::optional<T>> {
    using Type = T;
    static constexpr bool nullable = true;
};

template <typename T> constexpr SqlType sqlTypeOf()
{
    using Plain = typename Stored<T>::Type;
    static_assert(std::is_same_v<Plain, qint64> || std::is_same_v<Plain, QString>,
                  "stored columns are whole numbers or text");
    return std::is_same_v<Plain, qint64> ? SqlType::Integer : SqlType::Text;
}

inline QString sqlLiteral(qint64 value)
{
    return QString::number(value);
}
inline QString sqlLiteral(const QString& value)
{
    QString quoted = value;
    quoted.replace(u'\'', QStringLiteral("''"));
    return u'\'' + quoted + u'\'';
}

template <typename T> SqlColumn describe(QString name, Kind kind, const T& initial)
{
    switch (kind) {
    case Kind::RowId:
        return SqlColumn{std::move(name), SqlType::Integer, false, {}, true};
    case Kind::Required:
        return SqlColumn{std::move(name), sqlTypeOf<T>(), false, {}};
    case Kind::Nullable:
        return SqlColumn{std::move(name), sqlTypeOf<T>(), true, {}};
    case Kind::Defaulted:
        // A nullable column's default is NULL.
        if constexpr (Stored<T>::nullable)
            return SqlColumn{std::move(name), sqlTypeOf<T>(), true, {}};
        else
            return SqlColumn{std::move(name), sqlTypeOf<T>(), false, sqlLiteral(initial)};
    }
    return {};
}

template <typename T> T read(const SqlRow& row, const QString& name)
{
    if constexpr (std::is_same_v<T, qint64>)
        return row.int64(name);
    else if constexpr (std::is_same_v<T, QString>)
        return row.text(name);
    else if constexpr (std::is_same_v<T, std::optional<qint64>>)
        return row.optInt64(name);
    else {
        static_assert(std::is_same_v<T, std::optional<QString>>, "no reader for this column type");
        return row.optText(name);
    }
}

template <typename T> void assign(SqlAssignments& values, QString column, const Value<T>& value)
{
    if (value.present())
        values.append({std::move(column), SqlValue(value.get())});
}

// Adds a present value to out under the column at index, then moves index on.
template <typename T> void collect(SqlColumnValues& out, int& index, const Value<T>& value)
{
    if (value.present()) {
        out.columns |= SqlTable::ColumnSet(1) << index;
        out.values.append(SqlValue(value.get()));
    }
    ++index;
}

} // namespace tessaro::columns

// Expanders for a column list; each is used inside the record's own code.
#define TESSARO_READ_FIELD(field, column, Type, kind, initial)                                    \
    record.field = ::tessaro::columns::read<Type>(row, QStringLiteral(column));
#define TESSARO_DEBUG_FIELD(field, column, Type, kind, initial) text.add(u"" #field, field);
#define TESSARO_JSON_FIELD(field, column, Type, kind, initial)                                    \
    json.insert(QStringLiteral(#field), ::tessaro::detail::jsonValue(field));
#define TESSARO_ASSIGN_FIELD(field, column, Type, kind, initial)                                  \
    ::tessaro::columns::assign(values, QStringLiteral(column), field);
#define TESSARO_COLLECT_FIELD(field, column, Type, kind, initial)                                 \
    ::tessaro::columns::collect(out, index, field);
#define TESSARO_SQL_COLUMN(field, column, Type, kind, initial)                                    \
    ::tessaro::columns::describe<Type>(QStringLiteral(column), ::tessaro::columns::Kind::kind,     \
                                       initial),
#define TESSARO_COUNT_COLUMN(field, column, Type, kind, initial) +1
