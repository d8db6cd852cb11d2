// The QR code and scan pages take over their routes from the stubs of the
// route table.

#include "core/router/route_registry.h"

namespace tessaro {
namespace {

const RouteContribution kScanRoutes{100, [](RouteRegistry& routes, WindowContainer&) {
    routes.setComponent(QStringLiteral("/index/qrcode"), QStringLiteral("QrCodePage"));
    routes.setComponent(QStringLiteral("/index/scan"), QStringLiteral("ScanPage"));
}};

} // namespace
} // namespace tessaro
