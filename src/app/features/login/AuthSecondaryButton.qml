import QtQuick
import Tessaro

// An outlined full-width button in the brand green.
Rectangle {
    id: button
    property string label
    signal tapped()
    width: parent ? parent.width : 0
    height: 88 * Rpx.unit
    radius: 18 * Rpx.unit
    color: area.pressed ? "#F0FBF5" : "white"
    border.color: "#07C160"
    border.width: 1.5
    Text {
        anchors.centerIn: parent
        textFormat: Text.PlainText
        text: button.label
        color: "#07C160"
        font.pixelSize: 30 * Rpx.unit
        font.weight: Font.Medium
    }
    MouseArea {
        id: area
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: button.tapped()
    }
}
