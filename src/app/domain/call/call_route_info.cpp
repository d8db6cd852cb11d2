/*
 * Sorts a site's call settings into the URLs a call can use and some facts about them. of() splits
 * and normalises the site's text and falls back to the given STUN URL when nothing is left. The
 * other functions only read the filled value, as copyable lines, a TURN check, a descriptive text
 * and a hash.
 */
#include "domain/call/call_route_info.h"

#include "data/model/chat_info.h"
#include "domain/call/call_media_config.h"

#include <QHashFunctions>
#include <QRegularExpression>

namespace tessaro {

CallRouteInfo CallRouteInfo::of(const ChatInfo& chatInfo, const BuiltInStun& stun)
{
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    CallRouteInfo info;
    info.builtIn = stun.head;
    for (const QString& piece : chatInfo.stun.split(separators, Qt::SkipEmptyParts)) {
        const QString raw = piece.trimmed();
        if (raw.isEmpty())
            continue;
        const QString url = CallMediaConfig::normalizeIceUrl(raw);
        info.site.append(url);
        if (raw.startsWith(u"turn", Qt::CaseInsensitive) && !CallMediaConfig::hasIceScheme(raw) &&
            url.startsWith(u"stun:"))
            info.turnWithoutScheme.append(raw);
    }
    // Taken before the fallback URL is appended; afterwards the list would no longer be empty and
    // the flag would be lost.
    info.fallback = info.site.isEmpty();
    if (info.fallback && !stun.fallback.isEmpty())
        info.site.append(stun.fallback);
    info.hasAuth = !chatInfo.stunUser.isEmpty() || !chatInfo.stunPass.isEmpty();
    return info;
}

bool CallRouteInfo::hasTurn() const
{
    for (const QString& url : site) {
        const QString lower = url.toLower();
        if (lower.startsWith(u"turn:") || lower.startsWith(u"turns:"))
            return true;
    }
    return false;
}

QStringList CallRouteInfo::copyLines() const
{
    return builtIn + site;
}

QString CallRouteInfo::copyText() const
{
    return copyLines().join(u'\n');
}

QString CallRouteInfo::toString() const
{
    const auto b = [](bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); };
    return QStringLiteral("CallRouteInfo(site: [%1], fallback: %2, turn: %3)")
        .arg(site.join(QStringLiteral(", ")), b(fallback), b(hasTurn()));
}

size_t qHash(const CallRouteInfo& info, size_t seed)
{
    // Hashes the same four fields operator== compares; adding builtIn here would give equal values
    // different hashes.
    return qHashMulti(seed, info.site, info.fallback, info.hasAuth, info.turnWithoutScheme);
}

} // namespace tessaro
