import QtQuick
import Tessaro

// The send-code chip: no countdown, no disabled look; every tap runs.
HoverHighlight {
    id: button
    property string label
    signal tapped()
    objectName: "authCodeButton"
    radius: 28 * Rpx.unit
    implicitWidth: chip.width
    implicitHeight: chip.height
    Rectangle {
        id: chip
        width: text.implicitWidth + 28 * Rpx.unit
        height: 56 * Rpx.unit
        radius: height / 2
        color: Qt.rgba(7 / 255, 193 / 255, 96 / 255, 0.12)
        Text {
            id: text
            anchors.centerIn: parent
            textFormat: Text.PlainText
            text: button.label
            color: "#07C160"
            font.pixelSize: 24 * Rpx.unit
            font.weight: Font.Medium
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: button.tapped()
        }
    }
}
