/*
 * Turns record fields into a debug text and into JSON values, with the form chosen by overload on
 * the field's type. The optional and Value forms unwrap one layer and call the overloads again,
 * down to a number or a text. RecordText strings the debug forms together, one add per field and
 * finish at the end.
 */
#pragma once

#include "data/db/value.h"

#include <QJsonValue>
#include <QString>
#include <QStringView>
#include <optional>

namespace tessaro::detail {

// Debug and JSON forms shared by the row and companion records.

inline QString debugValue(qint64 value)
{
    return QString::number(value);
}
inline QString debugValue(const QString& value)
{
    return value;
}
template <typename T> QString debugValue(const std::optional<T>& value)
{
    return value ? debugValue(*value) : QStringLiteral("null");
}
// An absent value and a present null stay apart: a Value of an optional number prints as
// Value.absent(), Value(null) or Value(7).
template <typename T> QString debugValue(const Value<T>& value)
{
    return value.present() ? QStringLiteral("Value(") + debugValue(value.get()) + u')'
                           : QStringLiteral("Value.absent()");
}

inline QJsonValue jsonValue(qint64 value)
{
    return QJsonValue(value);
}
inline QJsonValue jsonValue(const QString& value)
{
    return QJsonValue(value);
}
template <typename T> QJsonValue jsonValue(const std::optional<T>& value)
{
    return value ? jsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// "Name(field: value, field: value)".
class RecordText {
public:
    explicit RecordText(QStringView name) : text_(name.toString() + u'(') {}

    template <typename T> RecordText& add(QStringView field, const T& value)
    {
        if (!first_)
            text_ += QStringLiteral(", ");
        first_ = false;
        text_ += field;
        text_ += QStringLiteral(": ");
        text_ += debugValue(value);
        return *this;
    }
    [[nodiscard]] QString finish() const { return text_ + u')'; }

private:
    QString text_;
    bool first_ = true;
};

} // namespace tessaro::detail
