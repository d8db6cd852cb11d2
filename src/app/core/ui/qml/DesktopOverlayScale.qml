import QtQuick
import Tessaro

// Keeps phone proportions for what it holds: on a desktop window wider than
// 500 logical pixels, the content measures its design pixels against a
// 500-wide screen; otherwise against the area around it, unchanged.
RpxScope {
    property bool desktopFeatures: true

    referenceWidth: desktopFeatures && Rpx.layoutWidth > 500 ? 500 : Rpx.layoutWidth
    statusBarHeight: Rpx.statusBarHeight
    bottomSafeHeight: Rpx.bottomSafeHeight
}
