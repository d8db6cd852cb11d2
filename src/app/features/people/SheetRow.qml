import QtQuick
import Tessaro

// One tappable 100 rpx row of a people sheet: the label centred, an
// optional check mark after it, a hairline above.
Rectangle {
    id: row
    property string label
    property color labelColor: "#333333"
    property bool checked: false
    signal tapped()

    width: parent ? parent.width : 0
    height: 100 * Rpx.unit
    color: tap.pressed ? "#F2F2F2" : "white"
    Rectangle {
        width: parent.width
        height: 1
        color: "#EEEEEE"
    }
    Row {
        anchors.centerIn: parent
        spacing: 12 * Rpx.unit
        Text {
            text: row.label
            color: row.labelColor
            font.pixelSize: 30 * Rpx.unit
        }
        Text {
            visible: row.checked
            text: "\u2713"
            color: "#39B54A"
            font.pixelSize: 30 * Rpx.unit
        }
    }
    MouseArea {
        id: tap
        anchors.fill: parent
        onClicked: row.tapped()
    }
}
