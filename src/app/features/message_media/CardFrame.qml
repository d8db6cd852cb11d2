import QtQuick
import Tessaro

// The white frame of the music and news cards: a faint shadow, the top row
// the card puts in `content`, a divider and the footer's icon and title.
Item {
    id: frame
    property real cardWidth: 420
    property string footerIcon: "note"
    property string footerText
    default property alias content: top.data
    signal tapped()
    readonly property real unit: Rpx.unit

    width: cardWidth * unit
    height: card.height + 1

    // The shadow: 1 px down, a soft edge.
    Rectangle {
        x: -1
        y: 0
        width: card.width + 2
        height: card.height + 2
        radius: card.radius + 1
        color: "#0D000000"
    }
    Rectangle {
        id: card
        width: frame.width
        height: 20 * frame.unit + top.height + 28 * frame.unit + 1 + footer.height + 14 * frame.unit
        radius: 8 * frame.unit
        color: "white"
        Item {
            id: top
            x: 22 * frame.unit
            y: 20 * frame.unit
            width: card.width - 40 * frame.unit
            height: childrenRect.height
        }
        Rectangle {
            id: divider
            x: 22 * frame.unit
            y: top.y + top.height + 14 * frame.unit
            width: top.width
            height: 1
            color: "#1A000000"
        }
        Row {
            id: footer
            x: 22 * frame.unit
            y: divider.y + 1 + 14 * frame.unit
            spacing: 6 * frame.unit
            MediaIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: frame.footerIcon
                color: "#FF888888"
                width: 22 * frame.unit
                height: width
            }
            Text {
                objectName: "cardFooter"
                anchors.verticalCenter: parent.verticalCenter
                text: frame.footerText
                color: "#FF888888"
                font.pixelSize: 20 * frame.unit
            }
        }
    }
    TapHandler { onTapped: frame.tapped() }
}
