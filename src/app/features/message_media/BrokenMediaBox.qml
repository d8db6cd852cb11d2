import QtQuick
import Tessaro

// The grey box in place of a picture that is missing or failed: a torn
// picture over the kind in brackets. With fill it takes the size its parent
// gives; otherwise it sizes itself.
Rectangle {
    id: box
    objectName: "brokenMediaBox"
    property string kind: "image"
    property bool fill: true
    readonly property real unit: Rpx.unit

    width: fill ? (parent ? parent.width : 0) : Math.max(160 * unit, 80)
    height: fill ? (parent ? parent.height : 0) : 160 * unit
    color: "#FFDCDCDC"

    Column {
        id: inside
        anchors.centerIn: parent
        spacing: 6 * box.unit
        // Shrunk to fit a small box.
        scale: Math.min(1, box.width / Math.max(1, implicitWidth + 8),
                        box.height / Math.max(1, implicitHeight + 8))
        MediaIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "broken"
            color: "#FFAAAAAA"
            width: 48 * box.unit
            height: width
        }
        Text {
            objectName: "brokenMediaKind"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "[" + box.kind + "]"
            color: "#FF999999"
            font.pixelSize: 20 * box.unit
        }
    }
}
