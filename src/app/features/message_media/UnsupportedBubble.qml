import QtQuick
import Tessaro

// A kind the client does not show: a small card with its fixed text; no tap.
Rectangle {
    id: view
    objectName: "unsupportedBubble"
    property var media: ({})
    property bool mine: false
    property real maxWidth: 500

    readonly property real unit: Rpx.unit

    width: label.width + 36 * unit
    height: label.implicitHeight + 20 * unit
    radius: 8 * unit
    color: mine ? "#FF0389FB" : "white"

    Text {
        id: label
        objectName: "unsupportedText"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, view.maxWidth - 36 * view.unit)
        text: view.media.text || ""
        color: view.mine ? "white" : "#FF999999"
        font.pixelSize: 26 * view.unit
        wrapMode: Text.Wrap
    }
}
