#include "data/model/model_json.h"

#include "core/util/json_value.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace tessaro {

namespace {

QJsonDocument parse(const QString& text)
{
    if (text.isEmpty())
        return {};
    QJsonParseError error;
    QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    return error.error == QJsonParseError::NoError ? doc : QJsonDocument();
}

} // namespace

QJsonValue firstNonNull(const QJsonObject& map, std::initializer_list<QStringView> keys)
{
    for (const QStringView key : keys) {
        const QJsonValue value = map.value(key);
        if (!value.isNull() && !value.isUndefined())
            return value;
    }
    return QJsonValue(QJsonValue::Undefined);
}

QJsonObject withoutKeys(QJsonObject map, std::initializer_list<QStringView> keys)
{
    for (const QStringView key : keys)
        map.remove(key);
    return map;
}

QStringList textsOf(const QJsonArray& list)
{
    QStringList texts;
    texts.reserve(list.size());
    for (const QJsonValue& element : list)
        texts.append(asText(element));
    return texts;
}

QJsonObject mapFromJsonText(const QString& text)
{
    // Most stored rows hold the empty map: no parser for it.
    if (text == u"{}")
        return {};
    return jsonObjectOf(text).value_or(QJsonObject());
}

QStringList textListFromJsonText(const QString& text)
{
    if (text == u"[]")
        return {};
    return textsOf(parse(text).array());
}

QString jsonText(const QJsonObject& map)
{
    return QString::fromUtf8(QJsonDocument(map).toJson(QJsonDocument::Compact));
}

QString jsonText(const QStringList& list)
{
    return QString::fromUtf8(
        QJsonDocument(QJsonArray::fromStringList(list)).toJson(QJsonDocument::Compact));
}

} // namespace tessaro
