#include "core/util/json_value.h"

#include <cmath>
#include <limits>

// Stand-in for the two readers the sticker model needs until the full set of
// lenient readers lands.

namespace tessaro {
namespace {

std::optional<qint64> parseWholeInteger(QStringView text)
{
    text = text.trimmed();
    bool ok = false;
    qint64 value = 0;
    if (text.startsWith(u"0x")) {
        const QStringView digits = text.sliced(2);
        if (digits.isEmpty() || !digits.front().isLetterOrNumber())
            return std::nullopt;
        value = digits.toLongLong(&ok, 16);
    } else if (!text.startsWith(u"0X"))
        value = text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace

QString asText(const QJsonValue& value, const QString& fallback)
{
    QString text;
    switch (value.type()) {
    case QJsonValue::String:
        text = value.toString();
        break;
    case QJsonValue::Bool:
        text = value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        break;
    case QJsonValue::Double:
        if (value.toVariant().typeId() == QMetaType::LongLong) {
            text = QString::number(value.toInteger());
        } else {
            const double d = value.toDouble();
            text = QString::number(d, 'g', QLocale::FloatingPointShortest);
            if (std::isfinite(d) && d == std::trunc(d) && !text.contains(u'e'))
                text += QStringLiteral(".0");
        }
        break;
    default:
        return fallback;
    }
    return text.isEmpty() ? fallback : text;
}

qint64 asInt(const QJsonValue& value, qint64 fallback)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool() ? 1 : 0;
    case QJsonValue::Double: {
        if (value.toVariant().typeId() == QMetaType::LongLong)
            return value.toInteger();
        const double d = value.toDouble();
        if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0)
            return fallback;
        return qint64(d);
    }
    case QJsonValue::String:
        return parseWholeInteger(value.toString()).value_or(fallback);
    default:
        return fallback;
    }
}

} // namespace tessaro
