#include "core/util/custom_emoji.h"

#include "core/util/json_value.h"

namespace tessaro {
namespace {

// The integer written by the value's text form: a true fraction (12.5) or a
// flag reads as 0 rather than being truncated or counted as 1.
qint64 integerOfText(const QJsonValue& value)
{
    return asInt(QJsonValue(asText(value)), 0);
}

} // namespace

CustomEmoji CustomEmoji::fromJson(const QJsonObject& json)
{
    CustomEmoji emoji;
    for (const QStringView key : {u"src", u"url", u"content"}) {
        const QJsonValue value = json.value(key);
        if (!value.isNull() && !value.isUndefined()) {
            emoji.src = asText(value);
            break;
        }
    }
    emoji.id = integerOfText(json.value(u"id"));
    emoji.fileId = integerOfText(json.value(u"file_id"));
    emoji.name = asText(json.value(u"name"));
    return emoji;
}

QJsonObject CustomEmoji::toJson() const
{
    return QJsonObject{
        {QStringLiteral("src"), src},
        {QStringLiteral("id"), id},
        {QStringLiteral("file_id"), fileId},
        {QStringLiteral("name"), name},
    };
}

} // namespace tessaro
