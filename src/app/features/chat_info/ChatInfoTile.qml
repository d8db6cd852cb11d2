import QtQuick
import Tessaro

// One tile of the member grid: an avatar with the name under it, or the
// dashed "+" / "−" tile.
Item {
    id: tile
    property string kind
    property string userId
    property string name
    property string avatar
    signal tapped()

    readonly property bool dashed: kind === "add" || kind === "remove" || kind === "create"

    width: 138 * Rpx.unit
    height: 158 * Rpx.unit

    ContactAvatar {
        visible: !tile.dashed
        anchors.horizontalCenter: parent.horizontalCenter
        y: 8 * Rpx.unit
        avatar: tile.avatar
        size: 100
        radius: 10
    }
    DashedFrame {
        visible: tile.dashed
        anchors.horizontalCenter: parent.horizontalCenter
        y: 8 * Rpx.unit
        width: 100 * Rpx.unit
        height: width
        Text {
            anchors.centerIn: parent
            text: tile.kind === "remove" ? "\u2212" : "+"
            color: "#999999"
            font.pixelSize: 46 * Rpx.unit
        }
    }
    PlainText {
        visible: !tile.dashed && tile.name.length > 0
        y: (8 + 100 + 8) * Rpx.unit
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.NoWrap
        maximumLineCount: 1
        elide: Text.ElideRight
        text: tile.name.replace(/\s+/g, " ")
        color: "#666666"
        font.pixelSize: 24 * Rpx.unit
    }
    MouseArea {
        anchors.fill: parent
        onClicked: tile.tapped()
    }
}
