// The QR code page takes over its route from the stub of the route table.

#include "core/router/route_registry.h"

namespace tessaro {
namespace {

const RouteContribution kScanRoutes{100, [](RouteRegistry& routes, WindowContainer&) {
    routes.setComponent(QStringLiteral("/index/qrcode"), QStringLiteral("QrCodePage"));
}};

} // namespace
} // namespace tessaro
