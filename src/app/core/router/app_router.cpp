/*
 * Keeps a stack of pages and tells its listeners how each change altered it. A page is either a
 * route, with a location, or a bare component whose location is empty; only routes count for the
 * current location, the route count and the log. go, push and replace all run through navigate,
 * which resolves redirects before it touches the stack. When the session guard changes, refresh
 * checks the current location again and resets the stack if it now leads elsewhere.
 */
#include "core/router/app_router.h"

#include "core/platform/desktop_feature_flags.h"
#include "core/platform/window_container.h"
#include "core/router/route_log.h"
#include "core/router/session_guard.h"
#include "core/util/log.h"

#include <algorithm>

namespace tessaro {

namespace {
constexpr QStringView kRouteTag = u"[路由]";
}

StackRouter::StackRouter(const RouteRegistry& routes, SessionGuard& guard, bool desktop,
                         QObject* parent)
    : QObject(parent), routes_(routes), guard_(&guard), desktop_(desktop)
{
    connect(&guard, &SessionGuard::changed, this, &StackRouter::refresh);
    // Home is only what is asked for; the redirects may land elsewhere. Nobody can be connected to
    // stackReset yet, so a view has to read the stack as it finds it.
    navigate(Op::Go, QString::fromLatin1(kHomePath), {});
}

StackRouter::StackRouter(const RouteRegistry& routes, const QString& initialLocation,
                         QObject* parent)
    : QObject(parent), routes_(routes), guarded_(false), desktop_(false)
{
    // Without a guard the location is taken as given: navigate skips the redirects, those of the
    // route entries too, and refresh returns at once.
    navigate(Op::Go, initialLocation, {});
}

QString StackRouter::currentLocation() const
{
    // From the top down, past bare pages: with "/a" under a pushed component, the result is still
    // "/a". It is empty when no route is on the stack.
    for (auto it = pages_.crbegin(); it != pages_.crend(); ++it)
        if (!it->location.isEmpty())
            return it->location;
    return {};
}

QString StackRouter::currentPath() const
{
    return RouteLocation::parse(currentLocation()).path();
}

int StackRouter::routeCount() const
{
    int n = 0;
    for (const RouterPage& page : pages_)
        n += page.location.isEmpty() ? 0 : 1;
    return n;
}

void StackRouter::go(const QString& location, const QVariant& extra)
{
    navigate(Op::Go, location, extra);
}

void StackRouter::push(const QString& location, const QVariant& extra)
{
    navigate(Op::Push, location, extra);
}

void StackRouter::replace(const QString& location, const QVariant& extra)
{
    navigate(Op::Replace, location, extra);
}

bool StackRouter::pop()
{
    if (!canPop())
        return false;
    // Read before the page goes. Removing a bare page leaves the current location as it was, so
    // nothing is logged.
    const bool wasRoute = !pages_.constLast().location.isEmpty();
    pages_.removeLast();
    emit pagePopped();
    if (wasRoute)
        logRoute();
    return true;
}

bool StackRouter::remove(quint64 key)
{
    const auto at = std::find_if(pages_.cbegin(), pages_.cend(),
                                 [key](const RouterPage& page) { return page.key == key; });
    if (at == pages_.cend())
        return false;
    const auto index = at - pages_.cbegin();
    // The top page leaves through pop(), so listeners get pagePopped instead of pageRemoved, and
    // canPop() may refuse it.
    if (index == pages_.size() - 1)
        return pop();
    const bool wasRoute = !at->location.isEmpty();
    pages_.removeAt(index);
    // The index is the position before the removal: taking key 5 out of keys 4, 5, 6 emits 1.
    emit pageRemoved(int(index));
    if (wasRoute)
        logRoute();
    return true;
}

void StackRouter::pushPage(const QString& component, const QVariantMap& properties)
{
    // No redirects and no log line here, but a later go, or a refresh that redirects, drops this
    // page with the rest of the stack.
    pages_.append(RouterPage{nextKey_++, {}, RouteView{component, properties, {}}});
    emit pagePushed();
}

RouterPage StackRouter::pageOf(const QString& location, const QVariant& extra)
{
    return RouterPage{nextKey_++, location,
                      routes_.viewOf(RouteLocation::parse(location), extra)};
}

void StackRouter::navigate(Op op, const QString& location, const QVariant& extra)
{
    const GuardState state{guard_ && guard_->ready(), guard_ && guard_->loggedIn()};
    const RedirectOutcome outcome =
        !guarded_ ? RedirectOutcome{location, 0, false}
                  : resolveRedirects(location, desktop_, state, [this](const QString& path) {
                        const RouteEntry* entry = routes_.find(path);
                        return entry && entry->redirect ? entry->redirect()
                                                        : std::optional<QString>();
                    });
    if (outcome.capped)
        logEvent(kRouteTag, QStringLiteral("跳转过多，停在：") + maskedRouteLocation(outcome.location));
    // A redirected navigation lands on its target alone: a second login page
    // over the first, or a splash over a stack, would make no sense.
    const bool redirected = outcome.steps > 0;
    // The extra belongs to the page asked for, not to where a redirect led.
    const QVariant pageExtra = redirected ? QVariant() : extra;
    // With "/a" on the stack, a push of "/b" gives "/a", "/b"; if "/b" redirects to "/c", steps is
    // above 0 and "/c" alone remains. The empty check also keeps last() below valid.
    if (op == Op::Go || redirected || pages_.isEmpty()) {
        pages_ = {pageOf(outcome.location, pageExtra)};
        emit stackReset();
    } else if (op == Op::Push) {
        pages_.append(pageOf(outcome.location, pageExtra));
        emit pagePushed();
    } else {
        pages_.last() = pageOf(outcome.location, pageExtra);
        emit topReplaced();
    }
    logRoute();
}

void StackRouter::refresh()
{
    if (!guarded_)
        return;
    const QString current = currentLocation();
    const GuardState state{guard_ && guard_->ready(), guard_ && guard_->loggedIn()};
    // The empty callback leaves out the route entries' own redirects; navigate applies them if a
    // step is needed. With no step, the stack stays as it is, bare pages included.
    const RedirectOutcome outcome = resolveRedirects(current, desktop_, state, {});
    if (outcome.steps > 0)
        navigate(Op::Go, outcome.location, {});
}

void StackRouter::logRoute()
{
    logEvent(kRouteTag, routeLogText(currentLocation(), routeCount()));
}

std::unique_ptr<AppRouter> createAppRouter(WindowContainer& container)
{
    // The router keeps a pointer to the guard it reads here, so the guard has to outlive it.
    return std::make_unique<StackRouter>(container.read(routeRegistryProvider),
                                         container.read(sessionGuardProvider),
                                         container.read(desktopFeaturesProvider));
}

const Provider<AppRouter> appRouterProvider{QStringLiteral("appRouter"), createAppRouter};

} // namespace tessaro
