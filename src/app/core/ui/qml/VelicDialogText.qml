import QtQuick
import Tessaro

// The message of a dialog card, centred; with a maximum height it scrolls
// inside that height.
Item {
    id: root
    objectName: "velicDialogText"

    property string message
    // 0: as high as the message needs.
    property real maxHeight: 0
    readonly property real padding: 48 * Rpx.unit

    width: parent ? parent.width : implicitWidth
    implicitHeight: scroller.height + 2 * padding

    Flickable {
        id: scroller
        objectName: "velicDialogScroll"
        x: root.padding
        y: root.padding
        width: root.width - 2 * root.padding
        height: root.maxHeight > 0 ? Math.min(text.implicitHeight, root.maxHeight)
                                   : text.implicitHeight
        contentWidth: width
        contentHeight: text.implicitHeight
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        PlainText {
            id: text
            objectName: "velicDialogMessage"
            width: scroller.width
            horizontalAlignment: Text.AlignHCenter
            text: root.message
            color: AppTheme.light.text
            font.pixelSize: 32 * Rpx.unit
            lineHeight: 1.3
        }
    }
}
