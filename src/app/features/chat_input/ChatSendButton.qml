import QtQuick
import Tessaro

// The send button: green with white text while it can send, light grey with
// grey text, no highlight and no action otherwise.
HoverHighlight {
    id: button
    objectName: "chatSendButton"

    property string label
    property bool enabled: true
    signal activated()

    width: Math.max(110 * Rpx.unit, caption.implicitWidth + 40 * Rpx.unit)
    height: 70 * Rpx.unit
    radius: 10 * Rpx.unit
    highlightEnabled: button.enabled

    Rectangle {
        width: button.width
        height: button.height
        radius: button.radius
        color: button.enabled ? "#FF07C160" : "#FFE5E5E5"
        Text {
            id: caption
            anchors.centerIn: parent
            text: button.label
            color: button.enabled ? "white" : "#FFAAAAAA"
            font.pixelSize: 28 * Rpx.unit
        }
    }
    TapHandler { onTapped: if (button.enabled) button.activated() }
}
