/*
 * Works out where a navigation ends by asking a fixed list of rules about its path until none
 * names another place. resolveRedirects parses the path anew in each round, and oneStep returns
 * the first rule's answer. Session state and layout come in as arguments, and nothing is kept
 * between calls.
 */
#include "core/router/route_redirect.h"

#include "core/router/route_location.h"

namespace tessaro {

bool isAuthRoute(const QString& path)
{
    return path == QLatin1String(kLoginPath) || path == QLatin1String(kRegisterPath);
}

std::optional<QString> guardRedirect(const QString& path, GuardState guard)
{
    const QString splash = QString::fromLatin1(kSplashPath);
    if (!guard.ready)
        return path == splash ? std::nullopt : std::optional(splash);
    if (path == splash)
        return QString::fromLatin1(guard.loggedIn ? kHomePath : kLoginPath);
    if (guard.loggedIn)
        return isAuthRoute(path) ? std::optional(QString::fromLatin1(kHomePath)) : std::nullopt;
    return isAuthRoute(path) ? std::nullopt : std::optional(QString::fromLatin1(kLoginPath));
}

std::optional<QString> desktopRegisterRedirect(const QString& path, bool desktop)
{
    if (desktop &&
        (path == QLatin1String(kRegisterPath) || path == QLatin1String(kAddAccountRegisterPath)))
        return QString::fromLatin1(kLoginPath);
    return std::nullopt;
}

namespace {
std::optional<QString> oneStep(const QString& path, bool desktop, GuardState guard,
                               const RouteRedirectLookup& routeRedirect)
{
    // The register block has to come before the guard, which lets a signed-out user stay on
    // "/login/register".
    if (auto target = desktopRegisterRedirect(path, desktop))
        return target;
    if (auto target = guardRedirect(path, guard))
        return target;
    if (routeRedirect)
        return routeRedirect(path);
    return std::nullopt;
}
} // namespace

RedirectOutcome resolveRedirects(const QString& location, bool desktop, GuardState guard,
                                 const RouteRedirectLookup& routeRedirect)
{
    RedirectOutcome out{location, 0, false};
    while (true) {
        const auto target =
            oneStep(RouteLocation::parse(out.location).path(), desktop, guard, routeRedirect);
        if (!target || *target == out.location)
            return out;
        // The count is checked before a step is taken. Five redirects are followed; if a sixth is
        // asked for, capped is set and location stays at the fifth target with steps at 5.
        if (out.steps == kMaxRedirectSteps) {
            out.capped = true;
            return out;
        }
        out.location = *target;
        ++out.steps;
    }
}

} // namespace tessaro
