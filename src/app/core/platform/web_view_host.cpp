#include "core/platform/web_view_host.h"

#include "core/platform/system_web_view_host.h"
#include "core/platform/window_container.h"
#include "core/util/link_safety.h"

namespace tessaro {

std::optional<QUrl> webViewAddress(const QString& address)
{
    // A bare "www.x.com" is not an address to load; the link checks read it as
    // http, so the scheme must be written out here.
    const QString text = address.trimmed();
    if (!text.startsWith(u"http://", Qt::CaseInsensitive) &&
        !text.startsWith(u"https://", Qt::CaseInsensitive))
        return std::nullopt;
    CheckedLink checked = checkLink(text, LinkSafetyRules{});
    if (!checked.url.isValid())
        return std::nullopt;
    return checked.url;
}

const Provider<WebViewHost> webViewHostProvider{
    QStringLiteral("webViewHost"),
    [](WindowContainer&) { return std::make_unique<SystemWebViewHost>(); }};

} // namespace tessaro
