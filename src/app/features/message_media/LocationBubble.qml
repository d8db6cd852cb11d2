import QtQuick
import Tessaro

// A place: the pin, its name and, when there is one, its address. It takes
// the whole width the message offers.
Rectangle {
    id: view
    objectName: "locationBubble"
    property var media: ({})
    property real maxWidth: 500
    signal tapped()

    readonly property real unit: Rpx.unit

    width: maxWidth
    height: Math.max(pin.height, texts.implicitHeight) + 40 * unit
    radius: 8 * unit
    color: "#FFE7F0F3"

    MediaIcon {
        id: pin
        name: "pin"
        color: "#FF3A7CA5"
        x: 20 * view.unit
        y: 20 * view.unit
        width: 48 * view.unit
        height: width
    }
    Column {
        id: texts
        x: pin.x + pin.width + 10 * view.unit
        y: 20 * view.unit
        width: view.width - x - 20 * view.unit
        spacing: 10 * view.unit
        PlainText {
            objectName: "locationName"
            width: parent.width
            text: view.media.name || ""
            color: "#FF1A1A1A"
            font.pixelSize: 28 * view.unit
            wrapMode: Text.Wrap
        }
        PlainText {
            objectName: "locationAddress"
            visible: text !== ""
            width: parent.width
            text: view.media.address || ""
            color: "#FF777777"
            font.pixelSize: 24 * view.unit
            wrapMode: Text.Wrap
        }
    }
    TapHandler { onTapped: view.tapped() }
}
