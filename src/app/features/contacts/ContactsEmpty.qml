import QtQuick
import Tessaro

// The empty state of the contact, search and member screens: the empty
// picture and, when given, a line of grey text.
Column {
    id: empty
    property string text

    spacing: 20 * Rpx.unit

    Image {
        anchors.horizontalCenter: parent.horizontalCenter
        width: 240 * Rpx.unit
        height: width * sourceSize.height / Math.max(1, sourceSize.width)
        source: "qrc:/assets/images/empty.png"
        fillMode: Image.PreserveAspectFit
    }
    Text {
        objectName: "contactsEmptyText"
        visible: empty.text !== ""
        anchors.horizontalCenter: parent.horizontalCenter
        text: empty.text
        textFormat: Text.PlainText
        font.pixelSize: 26 * Rpx.unit
        color: "#999999"
    }
}
