/*
 * Describes a table and derives its CREATE, INSERT and UPDATE statements from that description. A
 * set of columns is a 64-bit mask with one bit per position, and the bit after the last column
 * stands for the rowid. The check functions validate the values and, for named assignments, return
 * the mask; insertSql and updateSql list the mask's columns from the lowest bit up. Values must be
 * bound in that same order, which orderedValues produces for assignments that have passed a check.
 */
#include "data/db/sql_table.h"

#include "data/db/sql_error.h"

#include <array>
#include <sqlite3.h>
#include <stdexcept>

namespace tessaro {
namespace {

QString typeName(SqlType type)
{
    switch (type) {
    case SqlType::Integer:
        return QStringLiteral("INTEGER");
    case SqlType::Real:
        return QStringLiteral("REAL");
    case SqlType::Text:
        return QStringLiteral("TEXT");
    case SqlType::Blob:
        return QStringLiteral("BLOB");
    }
    return {};
}

constexpr int kMaxColumns = 63; // and the rowid: one bit each in a ColumnSet

} // namespace

QString fieldNameOf(const QString& column)
{
    QString field;
    field.reserve(column.size());
    bool upper = false;
    // An underscore is dropped and only marks the next letter, so "a__b" gives "aB", a trailing
    // underscore vanishes and a leading one yields a capital first letter.
    for (QChar c : column) {
        if (c == u'_') {
            upper = true;
            continue;
        }
        field += upper ? c.toUpper() : c;
        upper = false;
    }
    return field;
}

SqlTable::SqlTable(QString name, QList<SqlColumn> columns, QStringList primaryKey)
    : name_(std::move(name)), columns_(std::move(columns)), primaryKey_(std::move(primaryKey))
{
    if (columns_.size() > kMaxColumns)
        throw std::logic_error("a table has at most 63 columns");
    // Must be settled before the loop below fills primaryKey_: a key passed in becomes a PRIMARY
    // KEY clause of the table, while one found on a column is already declared there. Either way
    // primaryKey_ ends up naming the key.
    keyIsTableConstraint_ = !primaryKey_.isEmpty();
    if (!keyIsTableConstraint_) {
        for (const SqlColumn& c : columns_)
            if (c.autoIncrementKey)
                primaryKey_.append(c.name);
    }
    for (int i = 0; i < columns_.size(); ++i)
        index_.insert(columns_.at(i).name, i);
    // The hidden row id of an ordinary table may be assigned like a column.
    if (keyIsTableConstraint_)
        index_.insert(QStringLiteral("rowid"), int(columns_.size()));
}

const SqlColumn* SqlTable::column(const QString& name) const
{
    const int i = indexOf(name);
    // "rowid" has a position but no SqlColumn, so it gives nullptr like an unknown name.
    return i >= 0 && i < columns_.size() ? &columns_.at(i) : nullptr;
}

QStringList SqlTable::namesOf(ColumnSet columns) const
{
    QStringList names;
    // Runs one step past the columns to reach the rowid bit. With 63 columns that is bit 63, the
    // last one a ColumnSet has.
    for (int i = 0; i <= columns_.size(); ++i) {
        if (!(columns & (ColumnSet(1) << i)))
            continue;
        names.append(i < columns_.size() ? columns_.at(i).name : QStringLiteral("rowid"));
    }
    return names;
}

bool SqlTable::requiredOnInsert(const SqlColumn& column)
{
    return !column.nullable && column.defaultSql.isEmpty() && !column.autoIncrementKey;
}

QString SqlTable::columnDefinition(const SqlColumn& column)
{
    QString sql = column.name + u' ' + typeName(column.type);
    // Returns early because this form carries the whole key declaration; a default set on such a
    // column is not written.
    if (column.autoIncrementKey)
        return sql + QStringLiteral(" NOT NULL PRIMARY KEY AUTOINCREMENT");
    if (!column.nullable)
        sql += QStringLiteral(" NOT NULL");
    // The default goes into the statement verbatim, so a text literal must bring its own quotes.
    if (!column.defaultSql.isEmpty())
        sql += QStringLiteral(" DEFAULT ") + column.defaultSql;
    return sql;
}

QString SqlTable::createSql(bool ifNotExists) const
{
    QStringList parts;
    for (const SqlColumn& c : columns_)
        parts.append(columnDefinition(c));
    // Added only for a key passed to the constructor. A row id column has PRIMARY KEY in its own
    // definition, and SQLite rejects a table with two.
    if (keyIsTableConstraint_)
        parts.append(QStringLiteral("PRIMARY KEY (") + primaryKey_.join(QStringLiteral(", ")) +
                     u')');
    return QStringLiteral("CREATE TABLE ") +
           (ifNotExists ? QStringLiteral("IF NOT EXISTS ") : QString()) + name_ +
           QStringLiteral(" (") + parts.join(QStringLiteral(", ")) + u')';
}

// Collects the problems instead of stopping at the first, so that one exception names them all.
// Nothing is returned unless the list stays empty.
SqlTable::ColumnSet SqlTable::check(const SqlAssignments& values, bool insert) const
{
    QStringList problems;
    ColumnSet seen = 0;
    for (const SqlAssignment& a : values) {
        const int i = indexOf(a.column);
        // An unknown column has no position, so it must be skipped before the shift below.
        if (i < 0) {
            problems.append(fieldNameOf(a.column) + QStringLiteral(": not a column of ") + name_);
            continue;
        }
        const ColumnSet bit = ColumnSet(1) << i;
        if (seen & bit)
            problems.append(fieldNameOf(a.column) + QStringLiteral(": given twice"));
        seen |= bit;
        const SqlColumn* c = i < columns_.size() ? &columns_.at(i) : nullptr;
        // On insert a NULL is accepted for the auto-increment key, because SQLite then assigns the
        // next row id; an update gets no such exception. For the rowid c is null and this test is
        // passed over.
        if (c && a.value.isNull() && !c->nullable && !(insert && c->autoIncrementKey))
            problems.append(fieldNameOf(a.column) +
                            QStringLiteral(": NULL in a column that is not nullable"));
    }
    // An update may leave out any column, since the stored value then stays as it is.
    if (insert)
        addMissing(problems, seen);
    if (!problems.isEmpty())
        throw InvalidDataError(name_, problems);
    return seen;
}

void SqlTable::addMissing(QStringList& problems, ColumnSet seen) const
{
    for (int i = 0; i < columns_.size(); ++i)
        if (requiredOnInsert(columns_.at(i)) && !(seen & (ColumnSet(1) << i)))
            problems.append(fieldNameOf(columns_.at(i).name) +
                            QStringLiteral(": required but absent"));
}

// Pairs the set bits, lowest first, with the values in list order. For columns 0b101 and two
// values, bit 0 takes value 0, bit 2 takes value 1, and next ends at 2, equal to the size.
void SqlTable::check(ColumnSet columns, const SqlParams& values, bool insert) const
{
    QStringList problems;
    qsizetype next = 0;
    for (int i = 0; i <= columns_.size(); ++i) {
        if (!(columns & (ColumnSet(1) << i)))
            continue;
        // A list that is too short gives a null pointer instead of a read past its end; next still
        // advances, so the mismatch shows up after the loop.
        const SqlValue* value = next < values.size() ? &values.at(next) : nullptr;
        ++next;
        if (i == columns_.size()) {
            if (!keyIsTableConstraint_)
                problems.append(QStringLiteral("rowid: not a column of ") + name_);
            continue;
        }
        const SqlColumn& c = columns_.at(i);
        if ((!value || value->isNull()) && !c.nullable && !(insert && c.autoIncrementKey))
            problems.append(fieldNameOf(c.name) +
                            QStringLiteral(": NULL in a column that is not nullable"));
    }
    const int positions = int(columns_.size()) + 1; // the columns and the rowid
    // With 63 columns positions is 64, and shifting a 64-bit value by 64 is undefined, so that
    // case is tested first; no bit can then lie outside the table. A mismatch throws before the
    // collected problems are reported, because the pairing they rest on would be meaningless.
    if ((positions < 64 && columns >> positions) || next != values.size())
        throw std::logic_error("the values do not match their columns");
    if (insert)
        addMissing(problems, columns);
    if (!problems.isEmpty())
        throw InvalidDataError(name_, problems);
}

void SqlTable::checkInsert(ColumnSet columns, const SqlParams& values) const
{
    check(columns, values, true);
}

void SqlTable::checkUpdate(ColumnSet columns, const SqlParams& values) const
{
    check(columns, values, false);
}

SqlTable::ColumnSet SqlTable::checkInsert(const SqlAssignments& values) const
{
    return check(values, true);
}

SqlTable::ColumnSet SqlTable::checkUpdate(const SqlAssignments& values) const
{
    return check(values, false);
}

// Needs assignments that passed checkInsert or checkUpdate: an unknown column would index the
// array with -1, and one given twice would lose its first value. Assignments to the columns at
// positions 2 and 0 come out as 0, then 2, matching the order of the generated SQL.
SqlParams SqlTable::orderedValues(const SqlAssignments& values) const
{
    // Values of a checked set: every column at most once.
    std::array<const SqlValue*, kMaxColumns + 1> byColumn{};
    for (const SqlAssignment& a : values)
        byColumn[indexOf(a.column)] = &a.value;
    SqlParams ordered;
    ordered.reserve(values.size());
    for (const SqlValue* v : byColumn)
        if (v)
            ordered.append(*v);
    return ordered;
}

QString SqlTable::insertSql(ColumnSet columns, OnConflict onConflict) const
{
    const QStringList names = namesOf(columns);
    // SQLite has no empty column list, so an insert without columns takes this form, and
    // onConflict plays no part in it.
    if (names.isEmpty())
        return QStringLiteral("INSERT INTO ") + name_ + QStringLiteral(" DEFAULT VALUES");
    QStringList marks;
    for (qsizetype i = 0; i < names.size(); ++i)
        marks.append(QStringLiteral("?"));
    QString sql = QStringLiteral("INSERT INTO ") + name_ + QStringLiteral(" (") +
                  names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                  marks.join(QStringLiteral(", ")) + u')';
    if (onConflict == OnConflict::UpdateAll && !primaryKey_.isEmpty()) {
        QStringList sets;
        // The key columns matched the stored row already and the rowid is its identity, so neither
        // is overwritten. With key id and columns id and name, the clause becomes ON CONFLICT (id)
        // DO UPDATE SET name = excluded.name.
        for (const QString& n : names)
            if (!primaryKey_.contains(n) && n != u"rowid")
                sets.append(n + QStringLiteral(" = excluded.") + n);
        sql += QStringLiteral(" ON CONFLICT (") + primaryKey_.join(QStringLiteral(", ")) +
               QStringLiteral(") DO ");
        // With only key columns given there is nothing to set, and an empty SET list would not
        // parse, so the stored row is left alone.
        sql += sets.isEmpty() ? QStringLiteral("NOTHING")
                              : QStringLiteral("UPDATE SET ") + sets.join(QStringLiteral(", "));
    }
    return sql;
}

// The key's placeholder comes last: bind the column values in table order, then the key. For
// columns a and b with key id this gives SET a = ?, b = ? WHERE id = ?. The set must hold at least
// one column.
QString SqlTable::updateSql(ColumnSet columns, const QString& keyColumn) const
{
    QStringList sets;
    for (const QString& n : namesOf(columns))
        sets.append(n + QStringLiteral(" = ?"));
    return QStringLiteral("UPDATE ") + name_ + QStringLiteral(" SET ") +
           sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") + keyColumn +
           QStringLiteral(" = ?");
}

} // namespace tessaro
