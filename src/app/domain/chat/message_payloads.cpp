/*
 * Turns a message's content text and its ext and extra maps into typed values, with a separate
 * function for each kind of message. None of these functions looks at message.type, so the caller
 * has to pick the one that fits. Files take the longest path: the name falls back through three
 * sources, ending in lastSegmentOf, and extensionOf then works on the name that was found. The
 * extension tests and the map link take plain values and read no message.
 */
#include "domain/chat/message_payloads.h"

#include "build_settings.h"
#include "core/util/json_value.h"
#include "data/model/model_json.h"

#include <QSet>

namespace tessaro {

namespace {

QString payloadText(const QJsonObject& map, QStringView key)
{
    return asText(map.value(key));
}

} // namespace

ImagePayload imagePayloadOf(const Message& message)
{
    const QJsonObject& ext = message.ext;
    return ImagePayload{
        .url = message.content,
        .fixMode = asInt(ext.value(u"fixMode"), 0),
        .width = asDouble(ext.value(u"width")),
        .height = asDouble(ext.value(u"height")),
    };
}

VideoPayload videoPayloadOf(const Message& message)
{
    const QJsonObject& ext = message.ext;
    return VideoPayload{
        .url = message.content,
        .poster = payloadText(ext, u"poster"),
        .duration = asInt(ext.value(u"duration"), 0),
        .width = asDouble(ext.value(u"width")),
        .height = asDouble(ext.value(u"height")),
    };
}

VoicePayload voicePayloadOf(const Message& message)
{
    return VoicePayload{
        .url = message.content,
        .duration = asInt(message.ext.value(u"duration"), 0),
    };
}

FilePayload filePayloadOf(const Message& message)
{
    FilePayload file;
    file.url = message.content;

    // A name that is present but empty counts as missing, so each step below moves on to the next
    // source.
    file.name = payloadText(message.extra, u"fileName");
    if (file.name.isEmpty())
        file.name = payloadText(message.ext, u"name");
    if (file.name.isEmpty())
        file.name = lastSegmentOf(file.url);

    const qint64 localSize = asInt(message.extra.value(u"fileSize"), 0);
    const qint64 serverSize = asInt(message.ext.value(u"size"), 0);
    // A size of zero or less counts as unknown: a local 0 with a server size of 2048 gives 2048,
    // and -1 from both gives 0.
    file.size = localSize > 0 ? localSize : (serverSize > 0 ? serverSize : 0);

    // The address is used only when no name was found, as when its path ends in a slash. A name
    // without a dot gives an empty extension even if the address has one.
    file.extension = extensionOf(file.name.isEmpty() ? file.url : file.name);
    return file;
}

LocationPayload locationPayloadOf(const Message& message)
{
    const QJsonObject& ext = message.ext;
    return LocationPayload{
        .name = message.content,
        .address = payloadText(ext, u"address"),
        .latitude = asDouble(ext.value(u"latitude")),
        .longitude = asDouble(ext.value(u"longitude")),
    };
}

ContactPayload contactPayloadOf(const Message& message)
{
    const QJsonObject& ext = message.ext;
    return ContactPayload{
        .userId = contactCardTargetId(message),
        // An empty display name still counts as given; only a missing or null
        // one falls back to the full name.
        .name = asText(firstNonNull(ext, {u"displayName", u"realname"})),
        .avatar = payloadText(ext, u"avatar"),
    };
}

CallPayload callPayloadOf(const Message& message)
{
    const QJsonObject& ext = message.ext;
    return CallPayload{
        .record = message.content,
        .callType = asInt(ext.value(u"type"), 0),
        .groupCall = asInt(ext.value(u"group_call"), 0) == 1,
        .callTime = asInt(ext.value(u"callTime"), 0),
        .participants = asInt(ext.value(u"participants"), 0),
    };
}

QString messageFileNameOf(const Message& message)
{
    // The server key differs from the one in filePayloadOf, which asks ext for "name", so the two
    // functions can give different names for the same message.
    QString name = payloadText(message.extra, u"fileName");
    if (name.isEmpty())
        name = payloadText(message.ext, u"fileName");
    if (name.isEmpty())
        name = lastSegmentOf(message.content);
    return name;
}

QString contactCardTargetId(const Message& message)
{
    return payloadText(message.ext, u"id");
}

QString lastSegmentOf(const QString& address)
{
    if (address.isEmpty())
        return {};
    // The query goes first, since it may hold slashes of its own: "a/b.pdf?p=x/y" must give
    // "b.pdf", not "y". Without a "?" indexOf gives -1, and left() then returns the whole text.
    const QStringView path = QStringView(address).left(address.indexOf(u'?'));
    const qsizetype slash = path.lastIndexOf(u'/');
    // Without a slash the slice starts at -1 + 1 = 0 and keeps the whole path; a path ending in a
    // slash gives the empty text.
    return path.sliced(slash + 1).toString();
}

QString extensionOf(const QString& text)
{
    const qsizetype dot = text.lastIndexOf(u'.');
    // Only the last dot counts: "a.tar.GZ" gives "gz", and "notes." gives nothing.
    if (dot < 0 || dot == text.size() - 1)
        return {};
    return text.sliced(dot + 1).toLower();
}

bool supportsLocalPreview(const QString& extension)
{
    static const QSet<QString> previewable = {
        QStringLiteral("doc"),  QStringLiteral("xls"),  QStringLiteral("ppt"),
        QStringLiteral("pdf"),  QStringLiteral("docx"), QStringLiteral("xlsx"),
        QStringLiteral("pptx"),
    };
    return previewable.contains(extension.toLower());
}

bool isAudioFile(const QString& extension)
{
    // Exactly these three texts: "aac" is not one of them.
    static const QSet<QString> audio = {
        QStringLiteral("mp3"),
        QStringLiteral("wav"),
        QStringLiteral("acc"),
    };
    return audio.contains(extension.toLower());
}

QString mapUrlOf(const QString& placeName, double latitude, double longitude,
                 const QString& mapOrigin)
{
    Q_UNUSED(placeName) // the search goes by coordinates only
    QString origin = mapOrigin.isEmpty() ? QString::fromUtf8(build::kMapsOrigin) : mapOrigin;
    // Strips every trailing slash, so that the path appended below starts with exactly one.
    while (origin.endsWith(u'/'))
        origin.chop(1);
    return origin + QStringLiteral("/maps/search/?api=1&query=") + doubleText(latitude) + u',' +
           doubleText(longitude);
}

} // namespace tessaro
