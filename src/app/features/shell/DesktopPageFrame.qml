import QtQuick
import Tessaro

// A routed page and its place: on the wide desktop layout it fills the
// detail pane of a three-column frame (rail and list around it); on a narrow
// window it shows alone. The page itself is made once and moves between the
// two, so crossing 900 px keeps what it holds.
Item {
    id: wrapper
    objectName: "desktopPageFrame"

    property Item page: null
    property string section
    property string paneId
    property string conversationId

    readonly property bool wide: DesktopFlags.wideLayout(Window.width)
    property bool frameShown: false

    anchors.fill: parent

    Item {
        id: alone
        anchors.fill: parent
        visible: !wrapper.frameShown
    }

    Loader {
        id: frameLoader
        anchors.fill: parent
        active: wrapper.frameShown
        sourceComponent: DesktopFrame {
            routed: true
            hasPane: true
            section: wrapper.section
            paneId: wrapper.paneId
            conversationId: wrapper.conversationId
        }
    }

    function place() {
        if (!page)
            return
        if (wide) {
            frameShown = true
            page.parent = frameLoader.item.paneSlot
        } else {
            // Out of the frame before it goes, or the page would go with it.
            page.parent = alone
            frameShown = false
        }
        page.anchors.fill = page.parent
    }

    onWideChanged: place()
    onPageChanged: place()
}
