#include "core/store/stored_json.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QLocale>

namespace tessaro {

std::optional<QJsonValue> decodeStoredJson(const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    // Wrapped in a list so that any JSON value, not only objects and lists,
    // decodes.
    const QByteArray wrapped = '[' + text->toUtf8() + ']';
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(wrapped, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() ||
        document.array().size() != 1)
        return std::nullopt;
    return document.array().first();
}

std::optional<QJsonObject> decodeStoredObject(const std::optional<QString>& text)
{
    const auto value = decodeStoredJson(text);
    if (!value || !value->isObject())
        return std::nullopt;
    return value->toObject();
}

QString encodeStoredJson(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString encodeStoredJson(const QJsonArray& list)
{
    return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

QString storedText(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // toInteger gives 0 unless the number is whole and fits.
        const qint64 whole = value.toInteger();
        if (double(whole) == number)
            return QString::number(whole);
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    default:
        return {};
    }
}

} // namespace tessaro
