/*
 * Turns a download record into JSON and back. Two stored forms are read, a bare path and an
 * object, but only the object form is written.
 */
#include "core/store/melodeck_download.h"

#include "core/util/json_value.h"

namespace tessaro {

std::optional<MelodeckDownload> MelodeckDownload::fromStore(const QJsonValue& value)
{
    // A text is the path alone: "a.mp3" gives a record with that path and four empty fields, which
    // toJson() writes as an object.
    if (value.isString()) {
        if (value.toString().isEmpty())
            return std::nullopt;
        return MelodeckDownload{value.toString(), {}, {}, {}, {}};
    }
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    MelodeckDownload record;
    record.path = asText(object.value(u"path"));
    // The path is the one required field; without it the other fields are not even read.
    if (record.path.isEmpty())
        return std::nullopt;
    record.url = asText(object.value(u"url"));
    record.name = asText(object.value(u"name"));
    record.singer = asText(object.value(u"singer"));
    record.cover = asText(object.value(u"cover"));
    return record;
}

QJsonObject MelodeckDownload::toJson() const
{
    QJsonObject object{{QStringLiteral("path"), path}};
    // Empty fields are left out, so a record with only a path gives an object with one key.
    const auto putIfSet = [&object](const QString& key, const QString& text) {
        if (!text.isEmpty())
            object.insert(key, text);
    };
    putIfSet(QStringLiteral("url"), url);
    putIfSet(QStringLiteral("name"), name);
    putIfSet(QStringLiteral("singer"), singer);
    putIfSet(QStringLiteral("cover"), cover);
    return object;
}

QString MelodeckDownload::debugText() const
{
    return QStringLiteral("MelodeckDownload(") + name + QStringLiteral(" → ") + path + u')';
}

} // namespace tessaro
