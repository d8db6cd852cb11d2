/*
 * Supplies a factory that builds a new QtScanCamera on each call; no device is opened until that
 * camera's start runs.
 */
#include "core/media/scan_camera.h"

#include "core/media/qt_scan_camera.h"

namespace tessaro {

const Provider<ScanCameraFactory> scanCameraFactoryProvider{
    QStringLiteral("scanCameraFactory"), [](WindowContainer&) {
        return std::make_unique<ScanCameraFactory>(
            ScanCameraFactory{[] { return std::make_unique<QtScanCamera>(); }});
    }};

} // namespace tessaro
