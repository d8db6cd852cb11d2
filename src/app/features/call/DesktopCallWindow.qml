import QtQuick
import Tessaro

// The call window's one page: the desktop call page on black, driven by the
// window's own media engine and the main window's pushed state.
Rectangle {
    id: root
    objectName: "desktopCallWindow"
    color: "black"
    property alias model: call

    DesktopCallWindowModel { id: call }

    CallDesktopPage {
        anchors.fill: parent
        model: call.page
        onDragStarted: call.dragBegin()
        onDragMoved: call.dragUpdate()
        onDragEnded: call.dragEnd()
    }
}
