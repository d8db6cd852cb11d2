import QtQuick
import Tessaro

// The title bar of a routed page: the title centred, a back arrow while the
// router can go back. 100 rpx high, on the title bar colour. While the group
// call's pill or invitation sits just below it, the bar reaches down past
// them, so a page laid out under the bar starts below the overlays and none
// of its rows is covered; the overlays themselves only keep off the face.
Item {
    id: bar
    objectName: "titleBar"

    property string title
    property bool showBack: Router.canPop
    property alias color: face.color
    // What a page puts in its bar lies on the face, not in the room below.
    default property alias faceData: face.data
    readonly property real faceHeight: Rpx.customBarHeight + Rpx.statusBarHeight
    readonly property real overlayRoom: visible && overlays.reach > 0 ? overlays.reach + 12 * Rpx.unit : 0

    width: parent ? parent.width : 0
    implicitHeight: faceHeight + overlayRoom
    height: implicitHeight

    OverlayRoom {
        id: overlays
        y: bar.faceHeight
        width: bar.width
        height: bar.parent ? Math.max(0, bar.parent.height - y) : 0
    }

    Rectangle {
        id: face
        objectName: "titleBarFace"
        width: parent.width
        height: bar.faceHeight
        color: AppTheme.light.titleBar

        OverlayKeepOut { anchors.fill: parent }

        Text {
            id: back
            objectName: "titleBarBack"
            visible: bar.showBack
            anchors.left: parent.left
            anchors.leftMargin: 24 * Rpx.unit
            anchors.verticalCenter: titleText.verticalCenter
            text: "\u2039"
            font.pixelSize: 56 * Rpx.unit
            color: AppTheme.light.titleText
            MouseArea {
                anchors.fill: parent
                anchors.margins: -16
                onClicked: Router.pop()
            }
        }
        PlainText {
            id: titleText
            anchors.horizontalCenter: parent.horizontalCenter
            y: Rpx.statusBarHeight + (Rpx.customBarHeight - height) / 2
            width: Math.min(implicitWidth, parent.width - 200 * Rpx.unit)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.NoWrap
            elide: Text.ElideRight
            text: bar.title
            font.pixelSize: 34 * Rpx.unit
            font.bold: true
            color: AppTheme.light.titleText
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 0.5
            color: AppTheme.light.hairline
        }
    }
}
