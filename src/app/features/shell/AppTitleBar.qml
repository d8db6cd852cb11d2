import QtQuick
import Tessaro

// The title bar of a routed page: the title centred, a back arrow while the
// router can go back. 100 rpx high, on the title bar colour.
Rectangle {
    id: bar
    objectName: "titleBar"

    property string title
    property bool showBack: Router.canPop

    width: parent ? parent.width : 0
    height: Rpx.customBarHeight + Rpx.statusBarHeight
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
