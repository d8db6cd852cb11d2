#pragma once

#include <QString>

namespace tessaro {

// The location as the route log writes it: the values of "token", "src" and
// "url" (a QR sign-in token, addresses of opened links) replaced by "***".
[[nodiscard]] QString maskedRouteLocation(const QString& location);

// "<masked location>（N 页）", the text of the "[路由]" line.
[[nodiscard]] QString routeLogText(const QString& location, int pages);

} // namespace tessaro
