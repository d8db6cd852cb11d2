import QtQuick
import Tessaro

// A 100 rpx white row of the group block: the label, a value on the right
// and an optional chevron.
Rectangle {
    id: row
    property string label
    property color labelColor: "#333333"
    property string value
    property color valueColor: "#999999"
    property bool chevron: false
    signal tapped()

    width: parent ? parent.width : 0
    height: visible ? 100 * Rpx.unit : 0
    color: tap.pressed ? "#ECECEC" : "white"
    Rectangle {
        x: 30 * Rpx.unit
        width: parent.width - x
        height: 0.5
        color: "#E5E5E5"
    }
    Text {
        id: labelText
        x: 30 * Rpx.unit
        anchors.verticalCenter: parent.verticalCenter
        text: row.label
        color: row.labelColor
        font.pixelSize: 30 * Rpx.unit
    }
    PlainText {
        anchors.left: labelText.right
        anchors.leftMargin: 20 * Rpx.unit
        anchors.right: arrow.visible ? arrow.left : parent.right
        anchors.rightMargin: arrow.visible ? 10 * Rpx.unit : 30 * Rpx.unit
        anchors.verticalCenter: parent.verticalCenter
        horizontalAlignment: Text.AlignRight
        elide: Text.ElideRight
        text: row.value
        color: row.valueColor
        font.pixelSize: 26 * Rpx.unit
    }
    Image {
        id: arrow
        visible: row.chevron
        anchors.right: parent.right
        anchors.rightMargin: 30 * Rpx.unit
        anchors.verticalCenter: parent.verticalCenter
        width: 32 * Rpx.unit
        height: width
        sourceSize: Qt.size(width, height)
        source: "qrc:/assets/icons/chevron-right.svg"
    }
    MouseArea {
        id: tap
        anchors.fill: parent
        enabled: row.chevron
        onClicked: row.tapped()
    }
}
