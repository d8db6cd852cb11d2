/*
 * Converts the discover block to and from JSON, leaving each list entry to CompassItem. The order
 * of the entries is kept both ways.
 */
#include "core/model/compass_config.h"

#include "core/util/json_value.h"

#include <QJsonArray>

namespace tessaro {

CompassConfig CompassConfig::fromJson(const QJsonObject& json)
{
    const CompassConfig d;
    CompassConfig c;
    c.mode = asInt(json.value(u"mode"), d.mode);
    c.status = asInt(json.value(u"status"), d.status);
    const QJsonArray entries = asList(json.value(u"list"));
    for (const QJsonValue& entry : entries) {
        // A list of {}, 3 and {"name": "a"} gives two items: the empty object counts, with default
        // fields, and the 3 is skipped.
        if (entry.isObject())
            c.list.append(CompassItem::fromJson(entry.toObject()));
    }
    return c;
}

QJsonObject CompassConfig::toJson() const
{
    QJsonArray items;
    for (const CompassItem& item : list)
        items.append(item.toJson());
    return QJsonObject{
        {QStringLiteral("mode"), mode},
        {QStringLiteral("status"), status},
        {QStringLiteral("list"), items},
    };
}

} // namespace tessaro
