#include "domain/call/call_media_config.h"

#include "core/config/service_settings.h"
#include "core/model/chat_info.h"
#include "core/platform/app_paths_provider.h"
#include "core/platform/time_providers.h"
#include "core/platform/window_container.h"
#include "core/util/app_paths.h"
#include "core/util/json_value.h"
#include "core/util/log.h"
#include "domain/call/webrtc_call_media_engine.h"

#include <QRegularExpression>
#include <QSet>
#include <QUrl>

namespace tessaro {

namespace {

constexpr QStringView kMediaConfigTag = u"[通话]";

QJsonArray urlsOf(const QJsonValue& urls)
{
    return urls.isArray() ? urls.toArray() : QJsonArray{urls};
}

bool startsWithLower(const QString& text, QStringView prefix)
{
    return text.startsWith(prefix, Qt::CaseInsensitive);
}

} // namespace

BuiltInStun BuiltInStun::fromSettings(const ServiceSettings& settings)
{
    QStringList head;
    for (const QString& url : settings.stunServers) {
        const QString normalized = CallMediaConfig::normalizeIceUrl(url);
        if (!normalized.isEmpty())
            head.append(normalized);
    }
    return {head, CallMediaConfig::normalizeIceUrl(settings.stunFallback)};
}

const Provider<BuiltInStun> builtInStunProvider{
    QStringLiteral("builtInStun"), [](WindowContainer& c) {
        return std::make_unique<BuiltInStun>(BuiltInStun::fromSettings(
            ServiceSettings::load(c.read(appPathsProvider).settingsFile())));
    }};

WebrtcCallMediaOptions callMediaOptionsOf(WindowContainer& c)
{
    WebrtcCallMediaOptions options;
    options.scheduler = &c.read(schedulerProvider);
    options.clock = &c.read(clockProvider);
    options.silence = PeerSilenceBounds{};
    if (ServiceSettings::load(c.read(appPathsProvider).settingsFile()).callTestMedia) {
        logEvent(kMediaConfigTag, QStringLiteral("设置文件要求用测试音画代替设备"));
        options.sources = CallMediaSources::testPatterns();
    }
    return options;
}

QJsonArray CallMediaConfig::iceServers(const ChatInfo& chatInfo, const BuiltInStun& stun)
{
    QJsonArray servers;
    if (!stun.head.isEmpty())
        servers.append(QJsonObject{{QStringLiteral("urls"), QJsonArray::fromStringList(stun.head)}});

    QStringList site = splitIceUrls(chatInfo.stun);
    if (site.isEmpty() && !stun.fallback.isEmpty())
        site.append(stun.fallback);
    if (site.isEmpty())
        return servers;
    QJsonObject entry{{QStringLiteral("urls"), QJsonArray::fromStringList(site)}};
    if (!chatInfo.stunUser.isEmpty() || !chatInfo.stunPass.isEmpty()) {
        entry.insert(QStringLiteral("username"), chatInfo.stunUser);
        entry.insert(QStringLiteral("credential"), chatInfo.stunPass);
    }
    servers.append(entry);
    return servers;
}

QJsonObject CallMediaConfig::sdpConstraints(bool video)
{
    return {{QStringLiteral("mandatory"),
             QJsonObject{{QStringLiteral("OfferToReceiveAudio"), true},
                         {QStringLiteral("OfferToReceiveVideo"), video}}},
            {QStringLiteral("optional"), QJsonArray()}};
}

QJsonObject CallMediaConfig::publishSdpConstraints()
{
    return {{QStringLiteral("mandatory"),
             QJsonObject{{QStringLiteral("OfferToReceiveAudio"), false},
                         {QStringLiteral("OfferToReceiveVideo"), false}}},
            {QStringLiteral("optional"), QJsonArray()}};
}

QJsonObject CallMediaConfig::localMediaConstraints(bool video)
{
    QJsonObject constraints{{QStringLiteral("audio"), true}};
    if (video)
        constraints.insert(QStringLiteral("video"),
                           QJsonObject{{QStringLiteral("facingMode"), QStringLiteral("user")}});
    return constraints;
}

bool CallMediaConfig::hasIceScheme(const QString& text)
{
    return startsWithLower(text, u"stun:") || startsWithLower(text, u"stuns:") ||
           startsWithLower(text, u"turn:") || startsWithLower(text, u"turns:");
}

QString CallMediaConfig::normalizeIceUrl(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || hasIceScheme(trimmed))
        return trimmed;
    if (startsWithLower(trimmed, u"turn@"))
        return QStringLiteral("turn:") + trimmed.mid(5);
    if (startsWithLower(trimmed, u"turns@"))
        return QStringLiteral("turns:") + trimmed.mid(6);
    return QStringLiteral("stun:") + trimmed;
}

QStringList CallMediaConfig::splitIceUrls(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    QStringList urls;
    for (const QString& piece : text.split(separators, Qt::SkipEmptyParts)) {
        const QString url = normalizeIceUrl(piece);
        if (!url.isEmpty())
            urls.append(url);
    }
    return urls;
}

QJsonArray parseTurnIceServers(const QJsonValue& reply)
{
    static const QRegularExpression port53(QStringLiteral(":53(\\?|$)"));
    const QJsonValue list = reply.isObject() ? reply.toObject().value(u"iceServers") : reply;
    QJsonArray servers;
    for (const QJsonValue& item : asList(list)) {
        if (!item.isObject())
            continue;
        const QJsonObject entry = item.toObject();
        QStringList taken;
        for (const QJsonValue& value : urlsOf(entry.value(u"urls"))) {
            const QString url = CallMediaConfig::normalizeIceUrl(asText(value));
            if (!url.isEmpty() && !port53.match(url).hasMatch() && !taken.contains(url))
                taken.append(url);
        }
        if (taken.isEmpty())
            continue;
        QJsonObject server{{QStringLiteral("urls"), QJsonArray::fromStringList(taken)}};
        for (const QString& key : {QStringLiteral("username"), QStringLiteral("credential")}) {
            const QString text = asText(entry.value(key));
            if (!text.isEmpty())
                server.insert(key, text);
        }
        servers.append(server);
    }
    return servers;
}

QString describeSdpDirections(const QString& sdp)
{
    if (sdp.isEmpty())
        return QStringLiteral("（空 SDP）");
    static const QRegularExpression lineBreak(QStringLiteral("\\r?\\n"));
    QStringList sections;
    for (const QString& raw : sdp.split(lineBreak)) {
        const QString line = raw.trimmed();
        if (line.startsWith(u"m=")) {
            const QString kind =
                line.size() <= 2 ? QString() : line.mid(2).split(u' ', Qt::SkipEmptyParts).value(0);
            sections.append(kind + QStringLiteral("/?"));
            continue;
        }
        if (sections.isEmpty() || !line.startsWith(u"a="))
            continue;
        const QString direction = line.mid(2);
        if (direction == u"sendrecv" || direction == u"sendonly" || direction == u"recvonly" ||
            direction == u"inactive") {
            QString& last = sections.last();
            last = last.left(last.lastIndexOf(u'/') + 1) + direction;
        }
    }
    if (sections.isEmpty())
        return QStringLiteral("认不出（没有 m= 行）");
    return QStringLiteral("%1 条：%2").arg(sections.size()).arg(sections.join(QStringLiteral(", ")));
}

QJsonObject pickIceCandidateFields(const QJsonObject& candidate)
{
    QJsonObject picked;
    for (const QString& key : {QStringLiteral("candidate"), QStringLiteral("sdpMLineIndex"),
                              QStringLiteral("sdpMid")}) {
        if (candidate.contains(key))
            picked.insert(key, candidate.value(key));
    }
    return picked;
}

WebrtcbinIceServers webrtcbinIceServersOf(const QJsonArray& iceServers)
{
    WebrtcbinIceServers result;
    QStringList unusedStun;
    for (const QJsonValue& item : iceServers) {
        const QJsonObject entry = asMap(item);
        const QString user = asText(entry.value(u"username"));
        const QString credential = asText(entry.value(u"credential"));
        for (const QJsonValue& value : urlsOf(entry.value(u"urls"))) {
            const QString url = asText(value).trimmed();
            if (startsWithLower(url, u"stuns:")) {
                logEvent(kMediaConfigTag, QStringLiteral("webrtcbin 不支持 stuns:，跳过 ") + url);
            } else if (startsWithLower(url, u"stun:")) {
                // webrtcbin takes no query on its STUN address.
                const QString hostPort = url.mid(5).section(u'?', 0, 0);
                if (hostPort.isEmpty())
                    continue;
                if (result.stunServer.isEmpty())
                    result.stunServer = QStringLiteral("stun://") + hostPort;
                else
                    unusedStun.append(url);
            } else if (startsWithLower(url, u"turns:") || startsWithLower(url, u"turn:")) {
                const qsizetype colon = url.indexOf(u':');
                const QString rest = url.mid(colon + 1);
                if (rest.isEmpty())
                    continue;
                QString address = url.left(colon).toLower() + QStringLiteral("://");
                if (!user.isEmpty() || !credential.isEmpty())
                    address += QString::fromLatin1(QUrl::toPercentEncoding(user)) + u':' +
                               QString::fromLatin1(QUrl::toPercentEncoding(credential)) + u'@';
                result.turnServers.append(address + rest);
            }
        }
    }
    if (!unusedStun.isEmpty())
        logEvent(kMediaConfigTag, QStringLiteral("webrtcbin 只用一个 STUN（%1），不用：%2")
                           .arg(result.stunServer, unusedStun.join(QStringLiteral(", "))));
    return result;
}

} // namespace tessaro
