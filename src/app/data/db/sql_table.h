#pragma once

#include "data/db/sql_value.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace tessaro {

enum class SqlType { Integer, Real, Text, Blob };

struct SqlColumn {
    QString name;
    SqlType type = SqlType::Text;
    bool nullable = false;
    // The SQL literal of the default ("0", "'text'"); empty for none.
    QString defaultSql;
    // Declared "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT": the row id.
    bool autoIncrementKey = false;
};

// One column set by an insert or an update.
struct SqlAssignment {
    QString column;
    SqlValue value;
    bool operator==(const SqlAssignment&) const = default;
};
using SqlAssignments = QList<SqlAssignment>;

// What an insert does when its primary key is already stored.
enum class OnConflict {
    Fail,      // the insert fails with SQLite's constraint error
    UpdateAll, // the stored row takes every assigned column
};

// The shape of one table: its columns in order, with type, nullability,
// default and key. Statements for inserts and updates are made from it, so
// only these names ever reach SQL text.
class SqlTable {
public:
    SqlTable(QString name, QList<SqlColumn> columns, QStringList primaryKey = {});

    [[nodiscard]] const QString& name() const { return name_; }
    [[nodiscard]] const QList<SqlColumn>& columns() const { return columns_; }
    [[nodiscard]] const SqlColumn* column(const QString& name) const;
    // The position of a column; the hidden "rowid" of a table with a declared
    // key comes after the last column. -1 when the table has no such column.
    [[nodiscard]] int indexOf(const QString& name) const { return index_.value(name, -1); }
    // The key columns, whether declared on a column or as a table constraint.
    [[nodiscard]] const QStringList& primaryKey() const { return primaryKey_; }

    [[nodiscard]] QString createSql(bool ifNotExists = true) const;
    // "name TYPE [NOT NULL] [DEFAULT literal]", as in CREATE TABLE or ADD COLUMN.
    [[nodiscard]] static QString columnDefinition(const SqlColumn& column);

    // Whether a column must be given on insert: not nullable, no default and
    // not the row id.
    [[nodiscard]] static bool requiredOnInsert(const SqlColumn& column);

    // A set of columns by position, at most 64 of them (and the rowid).
    using ColumnSet = quint64;

    // Throw InvalidDataError naming every offending field when the values may
    // not be written: an unknown column, one given twice, a NULL in a column
    // that is not nullable or, for an insert, a required column left out.
    // Return the set of assigned columns.
    ColumnSet checkInsert(const SqlAssignments& values) const;
    ColumnSet checkUpdate(const SqlAssignments& values) const;
    // The same for values already placed by column (SqlColumnValues).
    void checkInsert(ColumnSet columns, const SqlParams& values) const;
    void checkUpdate(ColumnSet columns, const SqlParams& values) const;

    // The statements for a set of columns, which are listed (and bound) in
    // table order; orderedValues gives the values in that order.
    [[nodiscard]] QString insertSql(ColumnSet columns, OnConflict onConflict) const;
    [[nodiscard]] QString updateSql(ColumnSet columns, const QString& keyColumn) const;
    [[nodiscard]] SqlParams orderedValues(const SqlAssignments& values) const;

private:
    ColumnSet check(const SqlAssignments& values, bool insert) const;
    void check(ColumnSet columns, const SqlParams& values, bool insert) const;
    void addMissing(QStringList& problems, ColumnSet seen) const;
    [[nodiscard]] QStringList namesOf(ColumnSet columns) const;

    QString name_;
    QList<SqlColumn> columns_;
    QStringList primaryKey_;
    bool keyIsTableConstraint_ = false;
    QHash<QString, int> index_;
};

// The present columns of a row by position (the rowid, where a table has one
// beside a declared key, after the last column) and their values in that
// order: what a companion hands over for a write, with no column names to
// look up per value.
struct SqlColumnValues {
    SqlTable::ColumnSet columns = 0;
    SqlParams values;
};

// "conversation_id" -> "conversationId": the field name of a column.
[[nodiscard]] QString fieldNameOf(const QString& column);

} // namespace tessaro
