/*
 * Holds the web window's tabs and the id of the shown one, and tells QML to read them again
 * through one signal. Opening reuses a tab with the same address or appends a checked one;
 * activating, closing and page titles find their tab by id, and an unknown id changes nothing. The
 * shown tab is kept as an id rather than a position, so removing another tab does not disturb it.
 */
#include "core/platform/web_tabs_controller.h"

#include "core/platform/desktop_window_args.h"
#include "core/platform/web_view_host.h"
#include "core/util/log.h"

namespace tessaro {

WebTabsController::WebTabsController(const QString& title, const QString& url, QObject* parent)
    : QObject(parent)
{
    // A refused address leaves the window empty, with activeId_ at 0.
    if (!url.isEmpty() && append(title, url))
        activeId_ = tabs_.constLast().id;
}

QVariantList WebTabsController::tabList() const
{
    QVariantList out;
    for (const WebTab& tab : tabs_)
        out.append(QVariantMap{{QStringLiteral("id"), tab.id},
                               {QStringLiteral("url"), tab.url},
                               {QStringLiteral("title"), tab.title},
                               {QStringLiteral("pageTitle"), tab.pageTitle},
                               {QStringLiteral("name"), tab.shownName()}});
    return out;
}

int WebTabsController::indexOf(int id) const
{
    for (int i = 0; i < tabs_.size(); ++i)
        if (tabs_.at(i).id == id)
            return i;
    return -1;
}

int WebTabsController::activeIndex() const
{
    return indexOf(activeId_);
}

std::optional<WebTab> WebTabsController::active() const
{
    const int i = activeIndex();
    return i < 0 ? std::nullopt : std::optional(tabs_.at(i));
}

bool WebTabsController::append(const QString& title, const QString& url)
{
    // A web view loads only http(s); nothing else gets as far as a tab.
    if (!webViewAddress(url)) {
        logEvent(u"[网页窗]", QStringLiteral("不是 http(s) 地址，不开标签"));
        return false;
    }
    // Ids are not reused after a close, and 0 is never given out, so it can mean "no tab".
    tabs_.append(WebTab{nextId_++, url, title.isEmpty() ? webWindowTitleOf(url) : title, {}});
    return true;
}

void WebTabsController::open(const QString& title, const QString& url)
{
    if (url.isEmpty())
        return;
    // Addresses are compared as plain text, so two spellings of one page get two tabs.
    for (const WebTab& tab : std::as_const(tabs_)) {
        if (tab.url == url) {
            activeId_ = tab.id;
            emit changed();
            return;
        }
    }
    if (!append(title, url))
        return;
    activeId_ = tabs_.constLast().id;
    emit changed();
}

void WebTabsController::activate(int id)
{
    if (id == activeId_ || indexOf(id) < 0)
        return;
    activeId_ = id;
    emit changed();
}

void WebTabsController::close(int id)
{
    const int i = indexOf(id);
    if (i < 0)
        return;
    tabs_.removeAt(i);
    // With ids 1, 2, 3 and 2 shown, closing 2 leaves 1, 3 and min(1, 1) picks 3. Closing 3 then
    // gives min(1, 0), which picks 1.
    if (id == activeId_)
        activeId_ = tabs_.isEmpty() ? 0 : tabs_.at(std::min(i, int(tabs_.size()) - 1)).id;
    emit changed();
}

void WebTabsController::setPageTitle(int id, const QString& text)
{
    const int i = indexOf(id);
    const QString trimmed = text.trimmed();
    // The index is tested first, so a title that arrives after its tab was closed never reaches
    // at(-1).
    if (i < 0 || trimmed.isEmpty() || trimmed == tabs_.at(i).pageTitle)
        return;
    tabs_[i] = tabs_.at(i).withPageTitle(trimmed);
    emit changed();
}

} // namespace tessaro
