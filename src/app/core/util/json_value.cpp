#include "core/util/json_value.h"

#include <QJSValue>
#include <QJsonDocument>
#include <QJsonParseError>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

namespace tessaro {
namespace {

// Qt keeps a JSON number as a 64-bit integer when it is whole and in range
// (also "12.0", also QJsonValue(12.0)); only other numbers stay doubles.
bool isInteger(const QJsonValue& value)
{
    return value.isDouble() && value.toVariant().metaType() == QMetaType::fromType<qlonglong>();
}

int digitValue(QChar c, int base)
{
    const char16_t u = c.unicode();
    int digit = -1;
    if (u >= u'0' && u <= u'9')
        digit = u - u'0';
    else if (base == 16 && u >= u'a' && u <= u'f')
        digit = u - u'a' + 10;
    else if (base == 16 && u >= u'A' && u <= u'F')
        digit = u - u'A' + 10;
    return digit;
}

// The integer forms the server uses: an optional sign and decimal digits, or
// "0x"/"0X" and hexadecimal digits (no sign: the hex form is unsigned), after
// trimming. Leading zeros are decimal ("0012" is 12, never octal). Anything
// that does not parse whole, or does not fit in 64 bits, gives nothing.
std::optional<qint64> parseInteger(const QString& input)
{
    const QString text = input.trimmed();
    QStringView digits(text);
    bool negative = false;
    int base = 10;
    if (digits.size() > 2 && digits[0] == u'0' && (digits[1] == u'x' || digits[1] == u'X')) {
        base = 16;
        digits = digits.sliced(2);
    } else if (!digits.isEmpty() && (digits[0] == u'+' || digits[0] == u'-')) {
        negative = digits[0] == u'-';
        digits = digits.sliced(1);
    }
    if (digits.isEmpty())
        return std::nullopt;

    // Accumulate the magnitude; a negative number may reach one past the
    // largest positive one.
    const quint64 limit = negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                   : quint64(std::numeric_limits<qint64>::max());
    quint64 magnitude = 0;
    for (const QChar c : digits) {
        const int digit = digitValue(c, base);
        if (digit < 0)
            return std::nullopt;
        if (magnitude > (limit - quint64(digit)) / quint64(base))
            return std::nullopt;
        magnitude = magnitude * quint64(base) + quint64(digit);
    }
    if (!negative)
        return qint64(magnitude);
    if (magnitude == limit)
        return std::numeric_limits<qint64>::min();
    return -qint64(magnitude);
}

// A finite floating-point number written as text, or nothing. NaN and
// infinity spellings are refused: JSON has no such numbers, and they would
// only travel on into later conversions.
std::optional<double> parseDouble(const QString& input)
{
    bool ok = false;
    const double result = input.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(result))
        return std::nullopt;
    return result;
}

// A double truncated towards zero, or nothing when it has no 64-bit integer
// value (NaN, infinity, out of range): converting those is undefined.
std::optional<qint64> truncateDouble(double value)
{
    constexpr double lowest = -9223372036854775808.0; // -2^63, exact
    constexpr double beyond = 9223372036854775808.0;  // 2^63, exact
    if (!(value >= lowest && value < beyond))
        return std::nullopt;
    return qint64(value);
}

} // namespace

// The shortest text that reads back as the same double, laid out as
// JavaScript and Dart do: plain decimals from 1e-6 up to 1e21, exponent form
// outside, and a trailing ".0" on a whole number.
QString doubleText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");

    char buffer[64];
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
    const std::string_view scientific(buffer, std::size_t(end - buffer));
    // "-d.ddde+XX": split into sign, significant digits and exponent.
    const auto ePos = scientific.find('e');
    std::string_view mantissa = scientific.substr(0, ePos);
    int exponent = 0;
    std::from_chars(scientific.data() + ePos + 1 + (scientific[ePos + 1] == '+' ? 1 : 0),
                    scientific.data() + scientific.size(), exponent);
    QString sign;
    if (mantissa.front() == '-') {
        sign = QStringLiteral("-");
        mantissa.remove_prefix(1);
    }
    QString digits;
    for (const char c : mantissa)
        if (c != '.')
            digits += QLatin1Char(c);

    const auto count = int(digits.size());
    const int point = exponent + 1; // digits before the decimal point
    if (point >= count && point <= 21)
        return sign + digits + QString(point - count, u'0') + QStringLiteral(".0");
    if (point > 0 && point <= 21)
        return sign + digits.left(point) + u'.' + digits.mid(point);
    if (point > -6 && point <= 0)
        return sign + QStringLiteral("0.") + QString(-point, u'0') + digits;
    QString text = sign + digits.left(1);
    if (count > 1)
        text += u'.' + digits.mid(1);
    return text + u'e' + (exponent >= 0 ? u'+' : u'-') + QString::number(std::abs(exponent));
}

namespace {

// Values from QML arrive as QJSValue or as the plain variants QJSValue gives;
// everything else follows Qt's own variant-to-JSON mapping, so both overload
// families read one logical value alike.
QJsonValue toJson(const QVariant& value)
{
    // fromVariant would turn NaN and infinity into null; keep the double as
    // QJsonValue(double) does.
    const int type = value.metaType().id();
    if (type == QMetaType::Double || type == QMetaType::Float)
        return QJsonValue(value.toDouble());
    if (value.metaType() == QMetaType::fromType<QJSValue>()) {
        const QVariant plain = value.value<QJSValue>().toVariant();
        if (plain.metaType() == QMetaType::fromType<QJSValue>())
            return QJsonValue(QJsonValue::Undefined);
        return toJson(plain);
    }
    return QJsonValue::fromVariant(value);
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
        text = isInteger(value) ? QString::number(value.toInteger()) : doubleText(value.toDouble());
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
    case QJsonValue::Double:
        if (isInteger(value))
            return value.toInteger();
        return truncateDouble(value.toDouble()).value_or(fallback);
    case QJsonValue::String:
        return parseInteger(value.toString()).value_or(fallback);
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
        return value.toDouble();
    case QJsonValue::String:
        return parseDouble(value.toString()).value_or(0.0);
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
        if (isInteger(value))
            return value.toInteger() != 0;
        return value.toDouble() != 0.0;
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
    return asText(toJson(value), fallback);
}

qint64 asInt(const QVariant& value, qint64 fallback)
{
    return asInt(toJson(value), fallback);
}

double asDouble(const QVariant& value)
{
    return asDouble(toJson(value));
}

bool asBool(const QVariant& value, bool fallback)
{
    return asBool(toJson(value), fallback);
}

QJsonObject asMap(const QVariant& value)
{
    return asMap(toJson(value));
}

QJsonArray asList(const QVariant& value)
{
    return asList(toJson(value));
}

QVariant idValue(const QString& text)
{
    if (const auto number = parseInteger(text))
        return QVariant::fromValue(qint64(*number));
    return text;
}

std::optional<QJsonObject> jsonObjectOf(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    return jsonObjectOfUtf8(text.toUtf8());
}

std::optional<QJsonObject> jsonObjectOfUtf8(QByteArrayView utf8)
{
    if (utf8.isEmpty())
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromRawData(utf8.data(), utf8.size()), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

} // namespace tessaro
