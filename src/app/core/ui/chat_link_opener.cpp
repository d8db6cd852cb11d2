#include "core/ui/chat_link_opener.h"

#include "core/ui/external_link_window.h"
#include "core/ui/link_router.h"
#include "core/util/link_safety.h"

#include <QUrl>

namespace tessaro {
namespace {

// One query value: every character but the unreserved ones is escaped, so
// "&", "#", "+", "=" and spaces travel inside the value.
QString component(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace

void openChatLink(const QString& address, const LinkSafetyRules& rules, LinkRouter& router,
                  ExternalLinkWindow& linkWindow)
{
    const QUrl parsed(address);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return;
    // A file, ftp or script address also has a host or a body, and must never
    // reach a web view, not even after a confirmation.
    const QString scheme = parsed.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return;

    const CheckedLink checked = checkLink(address, rules);
    switch (checked.safety) {
    case LinkSafety::blocked:
        router.push(QStringLiteral("/mine/linkBlocked?url=") + component(address));
        return;
    case LinkSafety::thirdParty:
        router.push(QStringLiteral("/mine/linkConfirm?url=") +
                    component(checked.url.toString(QUrl::FullyEncoded)));
        return;
    case LinkSafety::official: {
        const QString url = checked.url.toString(QUrl::FullyEncoded);
        if (linkWindow.openExternalLinkWindow(url))
            return;
        router.push(QStringLiteral("/mine/webview?title=") + component(checked.url.host()) +
                    QStringLiteral("&src=") + component(url));
        return;
    }
    }
}

} // namespace tessaro
