import QtQuick
import Tessaro

// A picture of an article (http(s) addresses only, checked by the model).
// Small: a 132 rpx square with a grey placeholder while it loads or when it
// fails; large: fills its area and shows nothing until it is there.
Item {
    id: cover

    property string address
    property bool small: false

    Rectangle {
        anchors.fill: parent
        visible: cover.small && image.status !== Image.Ready
        color: "#F0F0F0"
        radius: 8 * Rpx.unit
        Text {
            anchors.centerIn: parent
            textFormat: Text.PlainText
            text: "\u25A8"
            color: "#999999"
            font.pixelSize: 44 * Rpx.unit
        }
    }
    // Decoded at its box's size in pixels (with both sides given, a crop
    // decodes to cover the box), so it waits for its layout.
    Image {
        id: image
        anchors.fill: parent
        source: width > 0 && height > 0 ? cover.address : ""
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        clip: true
        sourceSize.width: Math.ceil(width * Screen.devicePixelRatio)
        sourceSize.height: Math.ceil(height * Screen.devicePixelRatio)
    }
}
