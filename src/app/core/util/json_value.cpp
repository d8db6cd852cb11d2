#include "core/util/json_value.h"

#include <QJsonDocument>
#include <QLocale>
#include <cmath>
#include <optional>

namespace tessaro {

namespace {

bool isIntegerValue(const QJsonValue& value)
{
    return value.isDouble() && value.toVariant().typeId() == QMetaType::LongLong;
}

// "[+-]digits" or "[+-]0x hexdigits", nothing else; overflow is no number.
std::optional<qint64> parseWhole(const QString& raw)
{
    QString text = raw.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    bool negative = false;
    if (text.front() == u'+' || text.front() == u'-') {
        negative = text.front() == u'-';
        text.remove(0, 1);
    }
    int base = 10;
    if (text.startsWith(u"0x", Qt::CaseInsensitive)) {
        base = 16;
        text.remove(0, 2);
    }
    if (text.isEmpty())
        return std::nullopt;
    for (const QChar c : text) {
        const bool ok = base == 10 ? (c >= u'0' && c <= u'9')
                                   : ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') ||
                                      (c >= u'A' && c <= u'F'));
        if (!ok)
            return std::nullopt;
    }
    bool ok = false;
    const qint64 magnitude = text.toLongLong(&ok, base);
    if (!ok)
        return std::nullopt;
    return negative ? -magnitude : magnitude;
}

} // namespace

QString asText(const QJsonValue& value, const QString& fallback)
{
    QString text;
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return fallback;
    case QJsonValue::Bool:
        text = value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        break;
    case QJsonValue::Double:
        if (isIntegerValue(value)) {
            text = QString::number(value.toInteger());
        } else {
            const double d = value.toDouble();
            text = QString::number(d, 'g', QLocale::FloatingPointShortest);
            if (std::isfinite(d) && !text.contains(u'.') && !text.contains(u'e'))
                text += QStringLiteral(".0");
        }
        break;
    case QJsonValue::String:
        text = value.toString();
        break;
    case QJsonValue::Array:
        text = QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
        break;
    case QJsonValue::Object:
        text = QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
        break;
    }
    return text.isEmpty() ? fallback : text;
}

qint64 asInt(const QJsonValue& value, qint64 fallback)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool() ? 1 : 0;
    case QJsonValue::Double: {
        if (isIntegerValue(value))
            return value.toInteger();
        const double d = std::trunc(value.toDouble());
        // Outside this range (or NaN) the conversion would be undefined.
        if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
            return fallback;
        return static_cast<qint64>(d);
    }
    case QJsonValue::String:
        return parseWhole(value.toString()).value_or(fallback);
    default:
        return fallback;
    }
}

double asDouble(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool() ? 1.0 : 0.0;
    case QJsonValue::Double:
        return isIntegerValue(value) ? static_cast<double>(value.toInteger()) : value.toDouble();
    case QJsonValue::String: {
        bool ok = false;
        const double d = value.toString().trimmed().toDouble(&ok);
        return ok ? d : 0.0;
    }
    default:
        return 0.0;
    }
}

bool asBool(const QJsonValue& value, bool fallback)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double:
        return isIntegerValue(value) ? value.toInteger() != 0 : value.toDouble() != 0.0;
    case QJsonValue::String: {
        const QString text = value.toString().trimmed().toLower();
        if (text == u"1" || text == u"true")
            return true;
        if (text.isEmpty() || text == u"0" || text == u"false")
            return false;
        return fallback;
    }
    default:
        return fallback;
    }
}

QJsonObject asMap(const QJsonValue& value)
{
    return value.isObject() ? value.toObject() : QJsonObject();
}

QJsonArray asList(const QJsonValue& value)
{
    return value.isArray() ? value.toArray() : QJsonArray();
}

QString asText(const QVariant& value, const QString& fallback)
{
    return asText(QJsonValue::fromVariant(value), fallback);
}

qint64 asInt(const QVariant& value, qint64 fallback)
{
    return asInt(QJsonValue::fromVariant(value), fallback);
}

double asDouble(const QVariant& value)
{
    return asDouble(QJsonValue::fromVariant(value));
}

bool asBool(const QVariant& value, bool fallback)
{
    return asBool(QJsonValue::fromVariant(value), fallback);
}

QJsonObject asMap(const QVariant& value)
{
    return asMap(QJsonValue::fromVariant(value));
}

QJsonArray asList(const QVariant& value)
{
    return asList(QJsonValue::fromVariant(value));
}

} // namespace tessaro
