#pragma once

#include "data/db/sql_database.h"
#include "data/db/sql_table.h"
#include "db_test_util.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace tessaro::test {

// Every job posted before this one has run, and every reply or watch
// delivery those jobs posted to this thread has been handled.
inline void barrier(SqlDatabase& db)
{
    awaitTask(db.run([](SqlConnection&) {}));
}

inline QJsonObject jsonObject(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

inline QJsonValue jsonOf(const SqlValue& value)
{
    switch (value.type()) {
    case SqlValue::Type::Null:
        return QJsonValue(QJsonValue::Null);
    case SqlValue::Type::Integer:
        return QJsonValue(value.toInt64());
    case SqlValue::Type::Real:
        return QJsonValue(value.toDouble());
    default:
        return QJsonValue(value.toText());
    }
}

inline SqlValue sqlOf(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return value.toInteger();
    if (value.isBool())
        return value.toBool();
    return {};
}

// A stored row as column -> value.
inline QJsonObject rowJson(const SqlRow& row)
{
    QJsonObject object;
    for (const QString& column : row.columnNames())
        object.insert(column, jsonOf(row.value(column)));
    return object;
}

// The stored rows of a table, in table order, as column -> value.
inline QList<QJsonObject> storedRows(SqlDatabase& db, const QString& table)
{
    return awaitTask(db.run([table](SqlConnection& c) {
        QList<QJsonObject> rows;
        for (const SqlRow& row :
             c.select(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" ORDER BY rowid")))
            rows.append(rowJson(row));
        return rows;
    }));
}

// Inserts a row given as column -> value, through the table's checks.
inline void insertRow(SqlDatabase& db, const SqlTable& table, const QJsonObject& columns)
{
    SqlAssignments values;
    for (auto it = columns.begin(); it != columns.end(); ++it)
        values.append({it.key(), sqlOf(it.value())});
    awaitTask(db.run([&table, values](SqlConnection& c) { c.insert(table, values); }));
}

// The lines of a statement's query plan, its parameters bound to the given
// values (or to 1).
inline QString queryPlan(SqlDatabase& db, const QString& sql, SqlParams params = {})
{
    return awaitTask(db.run([sql, params](SqlConnection& c) {
        QStringList lines;
        for (const SqlRow& row : c.select(QStringLiteral("EXPLAIN QUERY PLAN ") + sql, params))
            lines.append(row.text(QStringLiteral("detail")));
        return lines.join(u'\n');
    }));
}

} // namespace tessaro::test
