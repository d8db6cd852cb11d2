#include "features/group_call/group_call_route.h"

#include <QUrl>

namespace tessaro {

QString groupCallRoute(const QString& conversationId, const QString& name)
{
    return QStringLiteral("/message/group/call?id=") +
           QString::fromLatin1(QUrl::toPercentEncoding(conversationId)) +
           QStringLiteral("&name=") + QString::fromLatin1(QUrl::toPercentEncoding(name));
}

} // namespace tessaro
