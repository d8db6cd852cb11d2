#pragma once

#include <QString>
#include <QStringList>
#include <stdexcept>

namespace tessaro {

// A failure reported by SQLite (or by the layer around it): the primary and
// extended result codes, SQLite's message and the statement it came from.
class SqlError : public std::runtime_error {
public:
    SqlError(int code, int extendedCode, const QString& message, const QString& sql = {});

    [[nodiscard]] int code() const { return code_; }
    [[nodiscard]] int extendedCode() const { return extendedCode_; }
    [[nodiscard]] const QString& message() const { return message_; }
    [[nodiscard]] const QString& sql() const { return sql_; }

    [[nodiscard]] bool isConstraintViolation() const;
    [[nodiscard]] bool isUniqueViolation() const;

private:
    int code_;
    int extendedCode_;
    QString message_;
    QString sql_;
};

// A row that must not be written: a required column is absent, a NULL sits
// in a column that is not nullable, or a column is not part of the table.
// Raised before any SQL runs; it names every offending field.
class InvalidDataError : public std::runtime_error {
public:
    InvalidDataError(const QString& table, QStringList problems);

    [[nodiscard]] const QString& table() const { return table_; }
    // One entry per offending field: "fieldName: reason".
    [[nodiscard]] const QStringList& problems() const { return problems_; }

private:
    QString table_;
    QStringList problems_;
};

} // namespace tessaro
