#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace tessaro {

// What the redirect needs of the session.
struct GuardState {
    bool ready = false;
    bool loggedIn = false;
    bool operator==(const GuardState&) const = default;
};

inline constexpr char kSplashPath[] = "/splash";
inline constexpr char kHomePath[] = "/";
inline constexpr char kLoginPath[] = "/login";
inline constexpr char kRegisterPath[] = "/login/register";
inline constexpr char kAddAccountRegisterPath[] = "/mine/accounts/add/register";
// A redirect chain longer than this is cut (one log line) and its last target shown.
inline constexpr int kMaxRedirectSteps = 5;

// The two login pages a signed-in user is sent away from and a signed-out
// user may stay on: exactly "/login" and "/login/register".
[[nodiscard]] bool isAuthRoute(const QString& path);

// Splash until ready; then home or login from the splash, home from a login
// page when signed in, login from anywhere else when signed out.
[[nodiscard]] std::optional<QString> guardRedirect(const QString& path, GuardState guard);

// Registration only in the phone layouts: with desktop features on both
// register pages go to "/login".
[[nodiscard]] std::optional<QString> desktopRegisterRedirect(const QString& path, bool desktop);

// A route's own redirect, looked up by path (none for most routes).
using RouteRedirectLookup = std::function<std::optional<QString>(const QString& path)>;

struct RedirectOutcome {
    QString location; // where the navigation ends
    int steps = 0;    // redirects taken
    bool capped = false;
    bool operator==(const RedirectOutcome&) const = default;
};

// Runs the redirects on location (register block, then guard, then the
// route's own) and again on every result, at most kMaxRedirectSteps times.
[[nodiscard]] RedirectOutcome resolveRedirects(const QString& location, bool desktop,
                                               GuardState guard,
                                               const RouteRedirectLookup& routeRedirect = {});

} // namespace tessaro
