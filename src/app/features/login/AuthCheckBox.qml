import QtQuick
import Tessaro

// A small rounded box and its label. A tap asks for the opposite value; the
// box itself changes only when `checked` does.
HoverHighlight {
    id: box
    property string label
    property bool checked: false
    signal toggled(bool value)
    radius: 6
    implicitWidth: mark.width + gap + Math.ceil(metrics.advanceWidth) + 8
    implicitHeight: Math.max(mark.height, labelText.implicitHeight) + 8
    readonly property real gap: 12 * Rpx.unit

    Rectangle {
        id: mark
        objectName: "authCheckMark"
        x: 4
        anchors.verticalCenter: parent.verticalCenter
        width: 32 * Rpx.unit
        height: width
        radius: 8 * Rpx.unit
        color: box.checked ? "#07C160" : "white"
        border.color: box.checked ? "#07C160" : "#C5C8CC"
        border.width: 1.5
        Behavior on color { ColorAnimation { duration: 150 } }
        Text {
            anchors.centerIn: parent
            visible: box.checked
            text: "\u2713"
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 24 * Rpx.unit
            font.bold: true
        }
    }
    TextMetrics {
        id: metrics
        font: labelText.font
        text: box.label
    }
    Text {
        id: labelText
        anchors.left: mark.right
        anchors.leftMargin: box.gap
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, box.width - x - 4)
        elide: Text.ElideRight
        textFormat: Text.PlainText
        text: box.label
        color: "#555A60"
        font.pixelSize: 26 * Rpx.unit
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: box.toggled(!box.checked)
    }
}
