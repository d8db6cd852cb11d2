/*
 * Builds the route into a group call and checks the conversation id such a route carries.
 */
#include "features/group_call/group_call_route.h"

#include <QUrl>

#include <algorithm>

namespace tessaro {

QString groupCallRoute(const QString& conversationId, const QString& name)
{
    // Encoding keeps a name like "A&B" in one value ("A%26B"), and its result is pure ASCII, so
    // fromLatin1 loses nothing.
    return QStringLiteral("/message/group/call?id=") +
           QString::fromLatin1(QUrl::toPercentEncoding(conversationId)) +
           QStringLiteral("&name=") + QString::fromLatin1(QUrl::toPercentEncoding(name));
}

bool isGroupCallConversation(const QString& id)
{
    constexpr QStringView prefix = u"group-";
    // Rejecting the bare prefix also guarantees that front() below has a character to read.
    if (!id.startsWith(prefix) || id.size() == prefix.size())
        return false;
    const auto alphanumeric = [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
    };
    const QStringView group = QStringView(id).sliced(prefix.size());
    if (!alphanumeric(group.front()))
        return false;
    return std::all_of(group.begin(), group.end(),
                       [&](QChar c) { return alphanumeric(c) || c == u'-' || c == u'_'; });
}

} // namespace tessaro
