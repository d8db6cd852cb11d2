import QtQuick
import Tessaro

// A file message: the extension badge, the name on up to two lines and the
// size.
Rectangle {
    id: view
    objectName: "fileBubble"
    property var media: ({})
    signal tapped()

    readonly property real unit: Rpx.unit

    width: 420 * unit
    height: Math.max(badge.height, texts.implicitHeight) + 40 * unit
    radius: 10 * unit
    color: "white"

    Rectangle {
        id: badge
        objectName: "fileBadge"
        x: 20 * view.unit
        y: 20 * view.unit
        width: 64 * view.unit
        height: 80 * view.unit
        radius: 8 * view.unit
        color: view.media.badgeColor || "#FF666666"
        Text {
            objectName: "fileBadgeText"
            anchors.centerIn: parent
            text: view.media.badgeText || "?"
            color: "white"
            font.pixelSize: 20 * view.unit
            font.weight: Font.DemiBold
        }
    }
    Column {
        id: texts
        x: badge.x + badge.width + 20 * view.unit
        y: 20 * view.unit
        width: view.width - x - 20 * view.unit
        spacing: 8 * view.unit
        PlainText {
            objectName: "fileName"
            width: parent.width
            text: view.media.name || ""
            color: "#FF1A1A1A"
            font.pixelSize: 28 * view.unit
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        PlainText {
            objectName: "fileSize"
            width: parent.width
            text: view.media.size || ""
            color: "#FF999999"
            font.pixelSize: 24 * view.unit
            // An empty line keeps the card's height.
            height: Math.max(implicitHeight, 24 * view.unit * 1.2)
        }
    }
    TapHandler { onTapped: view.tapped() }
}
