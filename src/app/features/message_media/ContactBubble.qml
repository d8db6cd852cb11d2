import QtQuick
import Tessaro

// A contact card: the avatar and the name, a divider and the card label.
Rectangle {
    id: view
    objectName: "contactBubble"
    property var media: ({})
    signal tapped()

    readonly property real unit: Rpx.unit

    width: 360 * unit
    height: column.implicitHeight + 30 * unit
    radius: 8 * unit
    color: "#FFE7F0F3"

    Column {
        id: column
        x: 20 * view.unit
        y: 20 * view.unit
        width: view.width - 40 * view.unit
        Row {
            spacing: 20 * view.unit
            Item {
                width: 80 * view.unit
                height: width
                Rectangle {
                    anchors.fill: parent
                    radius: 10 * view.unit
                    color: "#FFD9D9D9"
                }
                MediaPicture {
                    objectName: "contactAvatar"
                    anchors.fill: parent
                    source: view.media.avatar || ""
                    fit: 3
                    radius: 10 * view.unit
                }
            }
            PlainText {
                objectName: "contactName"
                anchors.verticalCenter: parent.verticalCenter
                width: column.width - 100 * view.unit
                text: view.media.name || ""
                color: "#FF1A1A1A"
                font.pixelSize: 28 * view.unit
                wrapMode: Text.NoWrap
                elide: Text.ElideRight
            }
        }
        Item { width: 1; height: 16 * view.unit }
        Rectangle { width: column.width; height: 1; color: "#FFD6D6D6" }
        Item { width: 1; height: 16 * view.unit }
        Text {
            text: view.media.label || ""
            color: "#FF888888"
            font.pixelSize: 20 * view.unit
        }
    }
    TapHandler { onTapped: view.tapped() }
}
