/*
 * Classifies scanned text as an internal path, a web address or plain text, and has the server
 * verify internal ones. parseScanTarget works on text alone; verifyScanTarget sends the path and
 * token and turns the reply into a ScanVerdict.
 */
#include "domain/group/scan_target.h"

#include "core/util/json_value.h"
#include "data/api/scan_api.h"

namespace tessaro {

QString ScanInternalTarget::toString() const
{
    return QStringLiteral("ScanInternalTarget(") + path + QStringLiteral(", token=") + token + u')';
}

QString ScanUrlTarget::toString() const
{
    return QStringLiteral("ScanUrlTarget(") + text + u')';
}

QString ScanTextTarget::toString() const
{
    return QStringLiteral("ScanTextTarget(") + text + u')';
}

ScanTarget parseScanTarget(const QString& serverBase, const QString& scanned)
{
    const QString text = scanned.trimmed();
    if (text.isEmpty())
        return ScanTextTarget{};
    // Only at the very start: "https://evil/?https://server/x" names
    // another host. The rest joins onto the server's origin as text, so
    // "//evil/x" would resolve to another host.
    if (!serverBase.isEmpty() && text.startsWith(serverBase + u'/')) {
        // The rest keeps its leading slash. With "/join/abc/" the path stays as it is and the
        // token is "abc", since empty pieces are skipped.
        const QString rest = text.mid(serverBase.size());
        if (!rest.startsWith(u"//")) {
            const QStringList pieces = rest.split(u'/', Qt::SkipEmptyParts);
            const QString token = pieces.isEmpty() ? QString() : pieces.last();
            if (!token.isEmpty())
                return ScanInternalTarget{rest, token};
        }
    }
    // The lower-case copy serves only the scheme test; the target keeps the text as scanned.
    const QString lower = text.toLower();
    if (lower.startsWith(u"http://") || lower.startsWith(u"https://"))
        return ScanUrlTarget{text};
    return ScanTextTarget{text};
}

ScanVerdict ScanVerdict::fromJson(const QJsonObject& map)
{
    ScanVerdict verdict;
    verdict.action = asText(map.value(u"action"));
    verdict.id = asText(map.value(u"id"));
    verdict.loginToken = asText(map.value(u"loginToken"));
    // The group details are read from the same map as the verdict, and only for this action.
    if (verdict.action == u"groupInfo")
        verdict.group = GroupJoinInfo::fromJson(map);
    return verdict;
}

QString ScanVerdict::toString() const
{
    return QStringLiteral("ScanVerdict(") + action + QStringLiteral(", id=") + id + u')';
}

QCoro::Task<ScanVerdict> verifyScanTarget(ScanApi& api, ScanInternalTarget target)
{
    // The target is held by value and so survives the suspension, while api is a reference and
    // must outlive the task.
    const QJsonObject reply = co_await api.verify(target.path, target.token);
    co_return ScanVerdict::fromJson(reply);
}

} // namespace tessaro
