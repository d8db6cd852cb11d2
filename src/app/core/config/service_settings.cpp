/*
 * Fills the service settings in two layers: buildDefaults() parses the compiled-in text, then
 * load() lays the values of a JSON file over it. load() walks the file's keys, finds the reader
 * for each in a table and lets it check the JSON type and write into the result, so a key that is
 * absent or of the wrong type keeps its default. The read helpers share one contract: true after
 * writing, false with the output untouched.
 */
#include "core/config/service_settings.h"

#include "build_settings.h"
#include "core/util/log.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

namespace tessaro {
namespace {

// Empty parts are dropped, so "a;;b" gives a and b, and empty text gives an empty list.
QStringList splitList(const char* text)
{
    return QString::fromUtf8(text).split(u';', Qt::SkipEmptyParts);
}

bool readText(const QJsonValue& v, QString& out)
{
    if (!v.isString())
        return false;
    out = v.toString();
    return true;
}

bool readTextList(const QJsonValue& v, QStringList& out)
{
    if (!v.isArray())
        return false;
    // Collected aside, so a wrong item further on leaves out as it was: ["a", 1] changes nothing.
    // A valid list replaces the old one whole, and an empty array clears it.
    QStringList list;
    for (const auto& item : v.toArray()) {
        if (!item.isString())
            return false;
        list.append(item.toString());
    }
    out = list;
    return true;
}

// "key=address;key=address"; an entry without "=" is left out.
QMap<QString, QString> splitKeyedList(const char* text)
{
    QMap<QString, QString> map;
    for (const QString& entry : splitList(text)) {
        const qsizetype eq = entry.indexOf(u'=');
        // Cut at the first "=", so the address may contain more of them: "k=a?b=c" gives key k and
        // address a?b=c. An entry that begins with "=" has no key and is dropped as well; a
        // repeated key keeps its last address.
        if (eq > 0)
            map.insert(entry.left(eq), entry.mid(eq + 1));
    }
    return map;
}

bool readTextMap(const QJsonValue& v, QMap<QString, QString>& out)
{
    if (!v.isObject())
        return false;
    const QJsonObject object = v.toObject();
    // All values are checked before the first insert, so a wrong one cannot leave the map half
    // merged.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString())
            return false;
    }
    for (auto it = object.begin(); it != object.end(); ++it)
        out.insert(it.key(), it.value().toString());
    return true;
}

} // namespace

ServiceSettings ServiceSettings::buildDefaults()
{
    // The speech-to-text token, the demo password and callTestMedia are not set here; they keep
    // their initial values unless the file supplies them.
    ServiceSettings s;
    s.countryLookupUrls = QString::fromUtf8(build::kCountryLookupUrls).split(u';');
    s.speechToTextEndpoint = QString::fromUtf8(build::kSpeechToTextEndpoint);
    s.melodeckOrigin = QString::fromUtf8(build::kMelodeckOrigin);
    s.webDomain = QString::fromUtf8(build::kWebDomain);
    s.blockedWords = splitList(build::kBlockedWords);
    s.stunServers = splitList(build::kStunServers);
    s.newsFeedUrls = splitKeyedList(build::kNewsFeedUrls);
    s.stunFallback = QString::fromUtf8(build::kStunFallback).trimmed();
    return s;
}

ServiceSettings ServiceSettings::load(const QString& path)
{
    ServiceSettings s = buildDefaults();
    QFile file(path);
    if (!file.exists())
        return s;
    if (!file.open(QIODevice::ReadOnly)) {
        logEvent(logtag::config, QStringLiteral("设置文件读不了，用默认值：") + path);
        return s;
    }
    QJsonParseError error{};
    const auto doc = QJsonDocument::fromJson(file.readAll(), &error);
    // An array at the top level parses without an error, so the object check is needed besides the
    // parse check.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        logEvent(logtag::config, QStringLiteral("设置文件不是 JSON 对象，用默认值：") + path);
        return s;
    }

    using Reader = std::function<bool(const QJsonValue&)>;
    // The readers hold s by reference and write into it, so they must not outlive this call. A new
    // setting needs an entry here, or its key is logged as unknown.
    const std::pair<QStringView, Reader> readers[] = {
        {u"countryLookupUrls", [&](const QJsonValue& v) { return readTextList(v, s.countryLookupUrls); }},
        {u"speechToTextEndpoint", [&](const QJsonValue& v) { return readText(v, s.speechToTextEndpoint); }},
        {u"speechToTextToken", [&](const QJsonValue& v) { return readText(v, s.speechToTextToken); }},
        {u"melodeckOrigin", [&](const QJsonValue& v) { return readText(v, s.melodeckOrigin); }},
        {u"webDomain", [&](const QJsonValue& v) { return readText(v, s.webDomain); }},
        {u"blockedWords", [&](const QJsonValue& v) { return readTextList(v, s.blockedWords); }},
        {u"stunServers", [&](const QJsonValue& v) { return readTextList(v, s.stunServers); }},
        {u"newsFeedUrls", [&](const QJsonValue& v) { return readTextMap(v, s.newsFeedUrls); }},
        {u"stunFallback", [&](const QJsonValue& v) { return readText(v, s.stunFallback); }},
        {u"demoPassword", [&](const QJsonValue& v) { return readText(v, s.demoPassword); }},
        {u"callTestMedia", [&](const QJsonValue& v) {
             if (!v.isBool())
                 return false;
             s.callTestMedia = v.toBool();
             return true;
         }},
    };
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool known = false;
        for (const auto& [key, read] : readers) {
            if (it.key() != key)
                continue;
            // Set before the value is read, so a wrong type is logged once as such and not also as
            // an unknown key. The log line names only the key, because the value may be a token or
            // a password.
            known = true;
            if (!read(it.value()))
                logEvent(logtag::config,
                         QStringLiteral("设置项类型不对，忽略：") + it.key());
            break;
        }
        if (!known)
            logEvent(logtag::config, QStringLiteral("不认识的设置项，忽略：") + it.key());
    }
    return s;
}

} // namespace tessaro
