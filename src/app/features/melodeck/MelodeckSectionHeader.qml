import QtQuick
import Tessaro

// A home section's head: the green bar, the title and, when given, the
// green play-all action at the right end.
Item {
    id: header

    property string title
    property string action
    signal activated()

    width: parent ? parent.width : 0
    height: 96 * Rpx.unit

    Rectangle {
        id: bar
        x: 24 * Rpx.unit
        anchors.verticalCenter: parent.verticalCenter
        width: 6 * Rpx.unit
        height: 30 * Rpx.unit
        radius: 3 * Rpx.unit
        color: "#07C160"
    }
    Text {
        anchors.left: bar.right
        anchors.leftMargin: 14 * Rpx.unit
        anchors.verticalCenter: parent.verticalCenter
        text: header.title
        font.pixelSize: 32 * Rpx.unit
        font.weight: Font.DemiBold
        color: "#1A1A1A"
    }
    Row {
        visible: header.action.length > 0
        anchors.right: parent.right
        anchors.rightMargin: 24 * Rpx.unit
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8 * Rpx.unit
        Image {
            anchors.verticalCenter: parent.verticalCenter
            width: 34 * Rpx.unit
            height: width
            sourceSize: Qt.size(width * 2, height * 2)
            source: "qrc:/assets/icons/melodeck-play-circle-green.svg"
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: header.action
            font.pixelSize: 26 * Rpx.unit
            color: "#07C160"
        }
        TapHandler {
            onTapped: header.activated()
        }
    }
}
