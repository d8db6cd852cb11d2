import QtQuick
import Tessaro

// One tappable 100 rpx row of a group sheet: the label centred in its
// colour and, when given, a green trailing mark right after it.
Rectangle {
    id: item
    property string label
    property color labelColor: "#333333"
    property string trailing
    signal tapped()

    width: parent ? parent.width : 0
    height: 100 * Rpx.unit
    color: tap.pressed ? "#F2F2F2" : "white"
    Row {
        anchors.centerIn: parent
        spacing: 12 * Rpx.unit
        Text {
            text: item.label
            color: item.labelColor
            font.pixelSize: 30 * Rpx.unit
        }
        Text {
            objectName: item.objectName + "Mark"
            visible: item.trailing !== ""
            text: item.trailing
            color: "#39B54A"
            font.pixelSize: 30 * Rpx.unit
        }
    }
    MouseArea {
        id: tap
        anchors.fill: parent
        onClicked: item.tapped()
    }
}
