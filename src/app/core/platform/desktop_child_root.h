#pragma once

#include "core/platform/desktop_window_args.h"
#include "core/platform/provider.h"
#include "core/platform/web_tabs_controller.h"
#include "core/router/route_registry.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <memory>
#include <optional>

namespace tessaro {

class StackRouter;
class WindowContainer;
class WindowContext;

// What a child window of a kind starts on.
[[nodiscard]] QString childWindowStartRoute(DesktopWindowKind kind);
// Whether a route of the main window's table belongs to a child window of
// that kind: the news routes (article, news) or the music routes (melodeck),
// each with the external-link routes.
[[nodiscard]] bool childWindowHasRoute(DesktopWindowKind kind, const QString& path);

// The root of a child window for as long as it lives: its own router (no
// session guard) on the routes of its kind, the web window's tab list, and
// its side of the inter-window channel "tessaro/window/<kind>":
// - "open_article" {id, title?, card?}: retitles the window, waits one turn
//   and shows the article (in place of a shown article, else on top);
// - "open_url" {url, title?}: a new or the matching tab (web window only;
//   only http and https addresses);
// - "ping": {kind, title} (the active tab's shown name, else the title rule);
// - anything else fails as not implemented.
// Every answer of the first three is {"ok": true} or the ping's map.
class DesktopChildRoot : public QObject {
    Q_OBJECT
public:
    DesktopChildRoot(WindowContainer& container, DesktopWindowArgs args,
                     QObject* parent = nullptr);
    ~DesktopChildRoot() override;

    [[nodiscard]] const DesktopWindowArgs& args() const { return args_; }
    [[nodiscard]] const RouteRegistry& routes() const { return routes_; }
    // The web window's tabs; null for the other kinds.
    [[nodiscard]] WebTabsController* tabs() const { return tabs_; }
    // The window's title rule (the title argument, the web address's host,
    // or the text of "melodeck.title").
    [[nodiscard]] QString ruleTitle() const;

    // The router of this window, on the kind's start route.
    [[nodiscard]] std::unique_ptr<StackRouter> makeRouter();

    // The answer to one call from the main window.
    QCoro::Task<QVariant> handle(QString method, QVariant args);
    // Answers "tessaro/window/<kind>" from now on (never for the call kind).
    void installHandler();
    // Shows the article: replaces a shown article, else goes on top.
    void openArticle(const QString& id, const std::optional<NewsCard>& card);

private:
    QCoro::Task<QVariant> openArticleCall(QVariantMap values);
    // The web window follows its tabs: titled after the active one, closed
    // (once) when the last one closes.
    void followTabs();

    WindowContainer& container_;
    DesktopWindowArgs args_;
    RouteRegistry routes_;
    QPointer<WebTabsController> tabs_;
    bool closing_ = false;
};

// The root of this child window (made from its descriptor by
// runDesktopChildWindow; a window that is no child window has none).
extern const Provider<DesktopChildRoot> desktopChildRootProvider;

} // namespace tessaro
