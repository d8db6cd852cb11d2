#pragma once

#include "core/platform/provider.h"
#include "core/router/route_redirect.h"
#include "core/router/route_registry.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

namespace tessaro {

class SessionGuard;

// The main window's navigation between pages. Locations are internal paths
// with percent-encoded query values ("/message/chat?id=a%26b").
class AppRouter {
public:
    virtual ~AppRouter() = default;

    // The path of the route on top ("" while there is none).
    [[nodiscard]] virtual QString currentPath() const = 0;
    // The whole location of the route on top, query included.
    [[nodiscard]] virtual QString currentLocation() const = 0;
    // Shows location alone: every page below goes.
    virtual void go(const QString& location, const QVariant& extra = {}) = 0;
    // Puts location over the page on top.
    virtual void push(const QString& location, const QVariant& extra = {}) = 0;
    // Puts location in place of the page on top.
    virtual void replace(const QString& location, const QVariant& extra = {}) = 0;
    // Closes the page on top; false (nothing done) on the last page.
    virtual bool pop() = 0;
    [[nodiscard]] virtual bool canPop() const = 0;
    // Puts a page that is no route over the top (a preview): a QML type of
    // the Tessaro module with its properties. It never changes the location.
    virtual void pushPage(const QString& component, const QVariantMap& properties) = 0;
};

// One page of the stack.
struct RouterPage {
    quint64 key = 0;       // unique per page of this router
    QString location;      // "" for a page that is no route
    RouteView view;
};

// The router of one main window: a stack of pages that a QML StackView
// follows (RouterStackView), the registry's routes, the redirects on every
// navigation and on every change of the session guard, and one "[路由]" line
// per change of the route on top.
class StackRouter final : public QObject, public AppRouter {
    Q_OBJECT
public:
    StackRouter(const RouteRegistry& routes, SessionGuard& guard, bool desktop,
                QObject* parent = nullptr);
    // A child window's router: no session guard and no redirects; it starts
    // on initialLocation.
    StackRouter(const RouteRegistry& routes, const QString& initialLocation,
                QObject* parent = nullptr);

    [[nodiscard]] QString currentPath() const override;
    [[nodiscard]] QString currentLocation() const override;
    void go(const QString& location, const QVariant& extra = {}) override;
    void push(const QString& location, const QVariant& extra = {}) override;
    void replace(const QString& location, const QVariant& extra = {}) override;
    bool pop() override;
    [[nodiscard]] bool canPop() const override { return pages_.size() > 1; }
    // Closes the page of that key wherever it lies in the stack; the pages
    // above it stay as they are. False (nothing done) for a key that is no
    // longer in the stack, and for the last page.
    bool remove(quint64 key);
    void pushPage(const QString& component, const QVariantMap& properties) override;

    [[nodiscard]] const QList<RouterPage>& pages() const { return pages_; }
    // Pages that are routes (the "N 页" of the log).
    [[nodiscard]] int routeCount() const;

signals:
    // The whole stack changed (a go, a redirect); the view rebuilds it.
    void stackReset();
    void pagePushed();
    void topReplaced();
    void pagePopped();
    // A page under the top went (remove); index is where it was.
    void pageRemoved(int index);

private:
    enum class Op { Go, Push, Replace };
    void navigate(Op op, const QString& location, const QVariant& extra);
    void refresh();
    RouterPage pageOf(const QString& location, const QVariant& extra);
    void logRoute();

    const RouteRegistry& routes_;
    QPointer<SessionGuard> guard_;
    bool guarded_ = true;
    bool desktop_;
    QList<RouterPage> pages_;
    quint64 nextKey_ = 1;
};

// The main window's router: initial location "/", the registry's routes, the
// window's session guard as the refresh signal.
[[nodiscard]] std::unique_ptr<AppRouter> createAppRouter(WindowContainer& container);

// One router per window container.
extern const Provider<AppRouter> appRouterProvider;

} // namespace tessaro
