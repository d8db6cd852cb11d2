/*
 * Holds a link page's address and load state, and decides where the address opens: a separate web
 * window is tried first, and the confirmation page falls back to the in-app web-view route. Every
 * property shares the one changed signal.
 */
#include "features/web/link_page_model.h"

#include "core/platform/desktop_feature_flags.h"
#include "core/platform/desktop_window_args.h"
#include "core/platform/window_container.h"
#include "core/platform/window_context.h"
#include "core/router/app_router.h"
#include "core/ui/window_link_opener.h"

#include <QQmlEngine>
#include <QUrl>

namespace tessaro {

LinkPageModel::LinkPageModel(QObject* parent) : QObject(parent) {}

void LinkPageModel::componentComplete()
{
    if (container_)
        return;
    if (WindowContext* context = WindowContext::of(qmlEngine(this)))
        container_ = &context->container();
}

void LinkPageModel::setUrl(const QString& url)
{
    if (url == url_)
        return;
    url_ = url;
    emit changed();
}

QString LinkPageModel::host() const
{
    return webWindowTitleOf(url_);
}

void LinkPageModel::reportProgress(int percent)
{
    if (percent == progress_)
        return;
    progress_ = percent;
    emit changed();
}

void LinkPageModel::reportError(const QString& description)
{
    error_ = description;
    emit changed();
}

void LinkPageModel::retry()
{
    error_.clear();
    // Zero keeps the progress bar hidden until the new load reports more than 0.
    progress_ = 0;
    emit changed();
}

bool LinkPageModel::handToWebWindow()
{
    // The page closes only once the web window took the address; on false it stays for the
    // caller's fallback.
    if (!container_ || !openExternalLinkWindow(*container_, url_))
        return false;
    close();
    return true;
}

void LinkPageModel::pageShown()
{
    if (!container_ || url_.isEmpty())
        return;
    // Inside the web window the page shows the address itself.
    if (container_->read(webWindowHostProvider))
        return;
    handToWebWindow();
}

void LinkPageModel::continueToLink()
{
    // The hand-over comes last because it acts: true means the link is open and this page was
    // already asked to close.
    if (url_.isEmpty() || !container_ || handToWebWindow())
        return;
    // Keeps the address in one query value: "x=1&y=2" becomes "x%3D1%26y%3D2", so its "&" cannot
    // start another route argument.
    const auto encode = [](const QString& text) {
        return QString::fromLatin1(QUrl::toPercentEncoding(text));
    };
    container_->read(appRouterProvider)
        .replace(QStringLiteral("/mine/webview?title=") + encode(host()) + QStringLiteral("&src=") +
                 encode(url_));
}

void LinkPageModel::close()
{
    if (!container_)
        return;
    AppRouter& router = container_->read(appRouterProvider);
    // With nothing beneath it, the page stays.
    if (router.canPop())
        router.pop();
}

} // namespace tessaro
