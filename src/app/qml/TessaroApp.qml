import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Tessaro

// The root of the main window: title, the light theme, the chosen locale and
// the capped text scale; every page sits inside the application-wide hosts,
// and the toasts are drawn in the top overlay.
ApplicationWindow {
    id: root
    objectName: "mainWindow"

    readonly property real textScale: TessaroAppState.textScale
    readonly property string localeName: TessaroAppState.localeName

    width: 1200
    height: 800
    title: "Tessaro"
    color: AppTheme.light.background
    locale: Qt.locale(localeName)
    font.pixelSize: Math.round(14 * textScale)

    Item {
        id: rootView
        objectName: "rootView"
        anchors.fill: parent

        DesktopShell {
            NotificationHost {
                CallPushHost {
                    GroupCallPushHost {
                        GroupCallBannerHost {
                            GroupCallMiniBarHost {
                                CallHost {
                                    RouterStackView {
                                        anchors.fill: parent
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    ToastOverlay {
        parent: T.Overlay.overlay
        toastLayer: TessaroAppState.toastLayer
    }
}
