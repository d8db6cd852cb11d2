import QtQuick
import Tessaro

// Where the toasts of a window are drawn: put it in the window's top overlay
// (Overlay.overlay) and hand it the window's toast layer. It takes no input
// of its own; only a toast's action button does.
Item {
    id: root
    objectName: "toastOverlay"

    property VelicToastLayer toastLayer
    property VelicToastLayer attachedLayer: null
    // The part of the window toasts are centred on: the notice place of the
    // page that shows one (NoticePlace), else the whole window.
    property Item area: notices.shown ? notices : null

    NoticeArea { id: notices }

    anchors.fill: parent
    z: 10000

    function attach() {
        if (attachedLayer && attachedLayer !== toastLayer && attachedLayer.overlay === root)
            attachedLayer.overlay = null
        attachedLayer = toastLayer
        if (toastLayer)
            toastLayer.overlay = root
    }
    onToastLayerChanged: attach()
    Component.onCompleted: attach()
}
