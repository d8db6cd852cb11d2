/*
 * Converts one discover entry to and from JSON, using the same keys both ways. No entry is
 * rejected here, so an empty object gives an item with default fields.
 */
#include "core/model/compass_item.h"

#include "core/util/json_value.h"

namespace tessaro {

CompassItem CompassItem::fromJson(const QJsonObject& json)
{
    // Supplies the fallbacks for the two numbers; the texts pass none.
    const CompassItem d;
    CompassItem item;
    item.icon = asText(json.value(u"icon"));
    item.name = asText(json.value(u"name"));
    item.url = asText(json.value(u"url"));
    item.type = asInt(json.value(u"type"), d.type);
    item.badge = asInt(json.value(u"badge"), d.badge);
    return item;
}

QJsonObject CompassItem::toJson() const
{
    return QJsonObject{
        {QStringLiteral("icon"), icon},   {QStringLiteral("name"), name},
        {QStringLiteral("url"), url},     {QStringLiteral("type"), type},
        {QStringLiteral("badge"), badge},
    };
}

} // namespace tessaro
