#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <concepts>
#include <cstddef>
#include <optional>
#include <variant>

namespace tessaro {

// One value bound to or read from SQLite: NULL, a 64-bit integer, a double,
// a text or a blob. Every value that reaches SQL travels as one of these and
// is bound, never spliced into the statement text.
class SqlValue {
public:
    enum class Type { Null, Integer, Real, Text, Blob };

    SqlValue() = default;
    SqlValue(std::nullptr_t) {}
    SqlValue(std::nullopt_t) {}
    // Flags are stored as 0 and 1.
    template <typename B>
    requires std::same_as<B, bool> SqlValue(B flag) : value_(qint64(flag ? 1 : 0)) {}
    template <std::integral I>
    requires(!std::same_as<I, bool>) SqlValue(I number) : value_(static_cast<qint64>(number)) {}
    SqlValue(double number) : value_(number) {}
    SqlValue(QString text) : value_(std::move(text)) {}
    SqlValue(const char* utf8) : value_(QString::fromUtf8(utf8)) {}
    SqlValue(QByteArray blob) : value_(std::move(blob)) {}
    // An empty optional binds NULL.
    template <typename T> SqlValue(const std::optional<T>& maybe)
    {
        if (maybe)
            *this = SqlValue(*maybe);
    }

    [[nodiscard]] Type type() const { return static_cast<Type>(value_.index()); }
    [[nodiscard]] bool isNull() const { return type() == Type::Null; }

    // Conversions follow SQLite's own: NULL reads as 0 or the empty text, a
    // number as its decimal text, a text as the number it starts with.
    [[nodiscard]] qint64 toInt64() const;
    [[nodiscard]] double toDouble() const;
    [[nodiscard]] QString toText() const;
    [[nodiscard]] QByteArray toBlob() const;
    // The stored text or blob itself, for binding without a copy; null for
    // any other type.
    [[nodiscard]] const QString* textIf() const { return std::get_if<QString>(&value_); }
    [[nodiscard]] const QByteArray* blobIf() const { return std::get_if<QByteArray>(&value_); }

    // For debug texts: NULL, numbers as written, texts as they are.
    [[nodiscard]] QString toDebugText() const;

    bool operator==(const SqlValue&) const = default;

private:
    std::variant<std::monostate, qint64, double, QString, QByteArray> value_;
};

// Positional parameters of one statement, bound to its "?" in order.
using SqlParams = QList<SqlValue>;

} // namespace tessaro
