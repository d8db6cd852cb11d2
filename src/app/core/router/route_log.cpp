/*
 * Builds the text of a route log line and masks chosen query values on the way.
 */
#include "core/router/route_log.h"

#include <QStringList>
#include <QUrl>

namespace tessaro {

QString maskedRouteLocation(const QString& location)
{
    const qsizetype mark = location.indexOf(u'?');
    if (mark < 0)
        return location;
    QStringList pairs = location.mid(mark + 1).split(u'&');
    for (QString& pair : pairs) {
        const qsizetype eq = pair.indexOf(u'=');
        const QString rawKey = eq < 0 ? pair : pair.left(eq);
        // The key is decoded only for the comparison, so "%74oken=x" is masked too and keeps its
        // spelling: "%74oken=***". A bare "token" also becomes "token=***".
        const QString key = QUrl::fromPercentEncoding(rawKey.toUtf8());
        if (key == u"token" || key == u"src" || key == u"url")
            pair = rawKey + QStringLiteral("=***");
    }
    return location.left(mark + 1) + pairs.join(u'&');
}

QString routeLogText(const QString& location, int pages)
{
    return maskedRouteLocation(location) + QStringLiteral("（%1 页）").arg(pages);
}

} // namespace tessaro
