/*
 * Keeps the table that maps paths to view builders, and the process-wide list of contributions
 * that fill it. Contributions enter the list as their constants are constructed. When
 * routeRegistryProvider builds a registry, applyAll runs them on it in sorted order, and viewOf
 * later looks up the path and calls its builder.
 */
#include "core/router/route_registry.h"

#include "core/platform/window_container.h"

#include <algorithm>

namespace tessaro {

void RouteRegistry::add(RouteEntry entry)
{
    for (RouteEntry& existing : entries_) {
        if (existing.path == entry.path) {
            existing = std::move(entry);
            return;
        }
    }
    entries_.append(std::move(entry));
}

void RouteRegistry::setComponent(const QString& path, const QString& component)
{
    for (RouteEntry& existing : entries_) {
        if (existing.path != path)
            continue;
        // The old builder is copied into the new one, so repeated calls nest and the last
        // component wins. Stub arguments are unwrapped just once, because after the first wrapping
        // the component is no longer the stub. A path without an entry is left alone, so its add
        // must come first.
        existing.build = [build = existing.build, component](const RouteLocation& location,
                                                             const QVariant& extra) {
            RouteView view = build(location, extra);
            // A stub carries the screen's arguments inside its own; the
            // screen that lands gets them as its properties.
            if (view.component == QLatin1String(kRouteStubComponent))
                view.properties = view.properties.value(QStringLiteral("routeArguments")).toMap();
            view.component = component;
            return view;
        };
        return;
    }
}

const RouteEntry* RouteRegistry::find(const QString& path) const
{
    // The returned pointer leads into entries_; don't keep it across an add, which may move the
    // entries.
    for (const RouteEntry& entry : entries_)
        if (entry.path == path)
            return &entry;
    return nullptr;
}

QStringList RouteRegistry::paths() const
{
    QStringList out;
    for (const RouteEntry& entry : entries_)
        out.append(entry.path);
    return out;
}

RouteView RouteRegistry::viewOf(const RouteLocation& location, const QVariant& extra) const
{
    const RouteEntry* entry = find(location.path());
    if (!entry || !entry->build)
        return {QString::fromLatin1(kRouteNotFoundComponent),
                {{QStringLiteral("path"), location.full()}},
                {}};
    return entry->build(location, extra);
}

namespace {
struct Contribution {
    int order;
    int sequence;
    RouteContribution::Registrar registrar;
};
// Recipes of the process (like providers), never a window's state.
QList<Contribution>& contributions()
{
    // Built on first use, because contributions in other source files are constructed during
    // static initialization, whose order across files is not fixed.
    static QList<Contribution> list;
    return list;
}
} // namespace

RouteContribution::RouteContribution(int order, Registrar registrar)
{
    auto& list = contributions();
    list.append({order, int(list.size()), std::move(registrar)});
}

void RouteContribution::applyAll(RouteRegistry& registry, WindowContainer& container)
{
    // Sorts a copy, so the shared list keeps its registration order for the next registry. Being
    // stable, the sort turns orders 100, 0, 100 into 0 followed by the two 100s as they were
    // registered; a later one can thus override an earlier one's path.
    QList<Contribution> sorted = contributions();
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Contribution& a, const Contribution& b) { return a.order < b.order; });
    for (const Contribution& c : sorted)
        c.registrar(registry, container);
}

const Provider<RouteRegistry> routeRegistryProvider{
    QStringLiteral("routeRegistry"), [](WindowContainer& c) {
        auto registry = std::make_unique<RouteRegistry>();
        RouteContribution::applyAll(*registry, c);
        return registry;
    }};

} // namespace tessaro
