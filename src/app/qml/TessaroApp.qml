import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// The root of the main window: title, the light theme, the chosen locale and
// the capped text scale. The window shows the splash the moment it exists;
// the start-up sets `started` once the window's services run and then puts
// RootView (every page inside the application-wide hosts, the toasts in the
// top overlay) in its place. Until then nothing here reads those services.
ApplicationWindow {
    id: root
    objectName: "mainWindow"

    property bool started: false
    readonly property real textScale: started ? TessaroAppState.textScale : 1
    readonly property string localeName: started ? TessaroAppState.localeName : ""

    width: 1200
    height: 800
    title: "Tessaro"
    color: AppTheme.light.background
    locale: Qt.locale(localeName)
    font.pixelSize: Math.round(14 * textScale)

    Loader {
        objectName: "startupSplash"
        anchors.fill: parent
        active: !root.started
        // Measured as the 500 px column the router's own splash shows in on
        // a wide window, so the logo keeps its size from splash to splash.
        sourceComponent: RpxScope {
            referenceWidth: Math.min(width, 500)
            SplashPage {
                anchors.fill: parent
            }
        }
    }
}
