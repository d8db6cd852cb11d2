import QtQuick
import Tessaro

// A labelled round button: the circle with its icon, the label below. The
// whole column is one tap target; an inert button ignores taps.
Item {
    id: button
    property real size: 56
    property color color: "#2BFFFFFF"
    property string label
    property real labelSize: 24 * Rpx.unit
    property real labelGap: 10 * Rpx.unit
    property string iconName
    property color iconColor: "white"
    property real iconSize: size * 0.5
    property bool inert: false
    signal tapped()

    implicitWidth: Math.max(size, caption.implicitWidth)
    implicitHeight: size + labelGap + caption.implicitHeight

    Rectangle {
        id: circle
        width: button.size
        height: button.size
        radius: button.size / 2
        color: button.color
        anchors.horizontalCenter: parent.horizontalCenter
        CallIcon {
            anchors.centerIn: parent
            width: button.iconSize
            height: button.iconSize
            name: button.iconName
            color: button.iconColor
        }
    }
    Text {
        id: caption
        anchors.top: circle.bottom
        anchors.topMargin: button.labelGap
        anchors.horizontalCenter: parent.horizontalCenter
        text: button.label
        textFormat: Text.PlainText
        color: "#F6F6F6"
        font.pixelSize: button.labelSize
    }
    MouseArea {
        objectName: "tapArea"
        anchors.fill: parent
        enabled: !button.inert
        onClicked: button.tapped()
    }
}
