/*
 * Turns the server's JSON envelope into an ApiResponse and its code into an exception. Reading the
 * envelope reports no errors: a field that can't be used falls back to a fixed value, and
 * toException() judges the code afterwards.
 */
#include "core/net/api_response.h"

#include "core/util/json_value.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace tessaro {
namespace {

// An integer, a floating-point number (truncated) or a text holding a whole
// integer; anything else (flags, objects, fractional texts) is unusable.
std::optional<qint64> envelopeInteger(const QJsonValue& value)
{
    if (!value.isDouble() && !value.isString())
        return std::nullopt;
    // The lenient reader falls back on anything it cannot read; two different
    // fallbacks tell a real value from a fallback.
    const qint64 low = asInt(value, 0);
    // The text "abc" reads as 0 and then 1, so it is unusable; "7" reads as 7 both times.
    const qint64 high = asInt(value, 1);
    if (low != high)
        return std::nullopt;
    return low;
}

} // namespace

ApiResponse ApiResponse::fromJson(const QJsonObject& map)
{
    ApiResponse response;
    // An unusable code becomes -999, which isn't 0, so mapBusinessCode() treats the reply as a
    // failure.
    response.code = envelopeInteger(map.value(u"code")).value_or(noCode);
    response.count = envelopeInteger(map.value(u"count")).value_or(0);
    const QJsonValue msg = map.value(u"msg");
    if (!msg.isNull() && !msg.isUndefined())
        response.msg = msg.isString() ? msg.toString() : asText(msg);
    const QJsonValue data = map.value(u"data");
    // An absent data and an explicit null end up equal.
    response.data = data.isUndefined() ? QJsonValue(QJsonValue::Null) : data;
    return response;
}

QJsonObject ApiResponse::dataAsMap() const
{
    // Unlike asStringKeyedMap(), this doesn't decode a text holding JSON.
    return data.isObject() ? data.toObject() : QJsonObject();
}

std::unique_ptr<ApiException> ApiResponse::toException() const
{
    return mapBusinessCode(code, msg);
}

QString ApiResponse::toString() const
{
    return QStringLiteral("ApiResponse(code: ") + QString::number(code) +
           QStringLiteral(", msg: ") + msg.value_or(QStringLiteral("null")) + u')';
}

QJsonObject asStringKeyedMap(const QJsonValue& value)
{
    if (value.isObject())
        return value.toObject();
    if (!value.isString())
        return {};
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return {};
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    // The text "[1]" parses without error but holds an array, so the second test is needed.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    return document.object();
}

std::unique_ptr<ApiException> mapBusinessCode(qint64 code, const std::optional<QString>& msg)
{
    if (code == 0)
        return nullptr;
    // Both exceptions replace an empty text by their default message.
    const QString text = msg.value_or(QString());
    if (code == -1)
        return std::make_unique<SessionExpiredException>(text);
    return std::make_unique<BusinessException>(code, text);
}

} // namespace tessaro
