/*
 * Builds the texts of two exceptions and classifies SQLite result codes. Each constructor hands
 * its finished text to std::runtime_error, so what() is complete, and keeps the parts for the
 * accessors.
 */
#include "data/db/sql_error.h"

#include <sqlite3.h>

namespace tessaro {
namespace {

std::string describe(const QString& message, const QString& sql)
{
    if (sql.isEmpty())
        return message.toStdString();
    return (message + QStringLiteral(" [") + sql + QStringLiteral("]")).toStdString();
}

} // namespace

SqlError::SqlError(int code, int extendedCode, const QString& message, const QString& sql)
    : std::runtime_error(describe(message, sql)), code_(code), extendedCode_(extendedCode),
      message_(message), sql_(sql)
{}

bool SqlError::isConstraintViolation() const
{
    return code_ == SQLITE_CONSTRAINT;
}

bool SqlError::isUniqueViolation() const
{
    // Only the extended code tells a duplicate from, say, a NOT NULL failure: both have the
    // primary code SQLITE_CONSTRAINT.
    return extendedCode_ == SQLITE_CONSTRAINT_UNIQUE ||
           extendedCode_ == SQLITE_CONSTRAINT_PRIMARYKEY;
}

// The base is built before the members, so problems is still whole when it is joined and is moved
// only afterwards.
InvalidDataError::InvalidDataError(const QString& table, QStringList problems)
    : std::runtime_error((QStringLiteral("invalid data for ") + table + QStringLiteral(": ") +
                          problems.join(QStringLiteral("; ")))
                             .toStdString()),
      table_(table), problems_(std::move(problems))
{}

} // namespace tessaro
