import QtQuick
import Tessaro

// The time between two messages far apart: grey 24 rpx text, centred, with
// 20 rpx above and below; an empty label takes no room.
Item {
    id: divider
    objectName: "chatTimeDivider"

    property string label

    width: parent ? parent.width : 0
    height: label === "" ? 0 : text.implicitHeight + 40 * Rpx.unit
    visible: label !== ""

    PlainText {
        id: text
        anchors.centerIn: parent
        wrapMode: Text.NoWrap
        text: divider.label
        color: "#FF999999"
        font.pixelSize: 24 * Rpx.unit
    }
}
