import QtQuick
import Tessaro

// A shared song: its name and singer, the square cover with the play mark,
// and the music feature's name underneath.
CardFrame {
    id: view
    objectName: "musicCardBubble"
    property var media: ({})

    cardWidth: 420
    footerIcon: "note"
    footerText: media.feature || ""

    Item {
        width: parent.width
        height: Math.max(texts.implicitHeight, cover.height)
        Column {
            id: texts
            width: parent.width - cover.width - 18 * view.unit
            spacing: 10 * view.unit
            PlainText {
                objectName: "musicName"
                width: parent.width
                text: view.media.name || ""
                color: "#FF1A1A1A"
                font.pixelSize: 30 * view.unit
                lineHeight: 1.25
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            PlainText {
                objectName: "musicSinger"
                visible: text !== ""
                width: parent.width
                text: view.media.singer || ""
                color: "#FF888888"
                font.pixelSize: 24 * view.unit
                wrapMode: Text.NoWrap
                elide: Text.ElideRight
            }
        }
        Item {
            id: cover
            anchors.right: parent.right
            width: 120 * view.unit
            height: width
            Rectangle {
                anchors.fill: parent
                radius: 10 * view.unit
                color: "#FFE5E5E5"
            }
            MediaPicture {
                objectName: "musicCover"
                anchors.fill: parent
                source: view.media.cover || ""
                fit: 3
                radius: 10 * view.unit
            }
            MediaIcon {
                anchors.centerIn: parent
                name: "playFilled"
                color: "#E0FFFFFF"
                width: 46 * view.unit
                height: width
            }
        }
    }
}
