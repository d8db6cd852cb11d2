import QtQuick
import Tessaro

// A shared article: its title, the source and time line, a thumbnail when it
// has a picture, and the news feature's name underneath.
CardFrame {
    id: view
    objectName: "newsCardBubble"
    property var media: ({})

    readonly property bool hasImage: (media.image || "") !== ""

    cardWidth: 440
    footerIcon: "article"
    footerText: media.feature || ""

    Item {
        width: parent.width
        height: Math.max(texts.implicitHeight, thumb.visible ? thumb.height : 0)
        Column {
            id: texts
            width: parent.width - (thumb.visible ? thumb.width + 18 * view.unit : 0)
            spacing: 10 * view.unit
            PlainText {
                objectName: "newsTitle"
                width: parent.width
                text: view.media.title || ""
                color: "#FF1A1A1A"
                font.pixelSize: 30 * view.unit
                lineHeight: 1.25
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            PlainText {
                objectName: "newsMeta"
                visible: text !== ""
                width: parent.width
                text: view.media.meta || ""
                color: "#FF888888"
                font.pixelSize: 22 * view.unit
                wrapMode: Text.NoWrap
                elide: Text.ElideRight
            }
        }
        Item {
            id: thumb
            objectName: "newsThumb"
            visible: view.hasImage
            anchors.right: parent.right
            width: 120 * view.unit
            height: width
            Rectangle {
                anchors.fill: parent
                visible: thumbPicture.status !== MediaPicture.Ready
                radius: 10 * view.unit
                color: "#FFE5E5E5"
                MediaIcon {
                    anchors.centerIn: parent
                    name: "article"
                    color: "#FFAAAAAA"
                    width: 40 * view.unit
                    height: width
                }
            }
            MediaPicture {
                id: thumbPicture
                anchors.fill: parent
                source: view.media.image || ""
                fit: 3
                radius: 10 * view.unit
            }
        }
    }
}
