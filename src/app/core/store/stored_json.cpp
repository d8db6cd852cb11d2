/*
 * Translates between stored text and JSON values, reducing missing, empty and malformed text to
 * one "none" result so that callers need a single check.
 */
#include "core/store/stored_json.h"

#include <QJsonDocument>
#include <QJsonParseError>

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
    // The size check rejects text that is valid only because of the wrapping: "1,2" becomes a list
    // of two, and blanks alone become an empty list. The text "null" passes and gives a JSON null,
    // not none.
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

} // namespace tessaro
