import QtQuick
import QtQuick.Templates as T
import Tessaro

// What the main window shows once it has started: every page sits inside the
// application-wide hosts, and the toasts are drawn in the top overlay.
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

    ToastOverlay {
        parent: T.Overlay.overlay
        toastLayer: TessaroAppState.toastLayer
    }
}
