import QtQuick
import Tessaro

// One song row: its place (an equaliser while it plays), optionally its
// cover, name and subtitle; green when it is the song playing now. The page
// decides what a tap plays.
Rectangle {
    id: tile

    // songView(): id, name, subtitle, cover.
    property var song: ({})
    property int index: 0
    property bool showCover: false
    // The id of the song playing now (0: none).
    property var currentId: 0
    readonly property bool current: song.id !== undefined && currentId !== 0 && song.id === currentId

    signal tapped()

    height: 128 * Rpx.unit
    color: area.pressed ? "#F2F2F2" : "#FFFFFF"

    MouseArea {
        id: area
        anchors.fill: parent
        onClicked: tile.tapped()
    }
    Row {
        anchors.fill: parent
        anchors.leftMargin: (tile.index > 0 ? 8 : 32) * Rpx.unit
        anchors.rightMargin: 32 * Rpx.unit
        spacing: 0

        Item {
            visible: tile.index > 0
            width: 58 * Rpx.unit
            height: parent.height
            Image {
                visible: tile.current
                anchors.centerIn: parent
                width: 34 * Rpx.unit
                height: width
                sourceSize: Qt.size(width * 2, height * 2)
                source: "qrc:/assets/icons/melodeck-equalizer-green.svg"
            }
            Text {
                visible: !tile.current
                anchors.centerIn: parent
                text: tile.index
                font.pixelSize: 26 * Rpx.unit
                color: "#8A8A8A"
            }
        }
        Item {
            visible: tile.index > 0
            width: 14 * Rpx.unit
            height: 1
        }
        MelodeckCover {
            visible: tile.showCover
            anchors.verticalCenter: parent.verticalCenter
            link: tile.song.cover || ""
            size: 92
            radius: 12
            shadow: true
        }
        Item {
            visible: tile.showCover
            width: 22 * Rpx.unit
            height: 1
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - (tile.index > 0 ? 72 * Rpx.unit : 0)
                   - (tile.showCover ? 114 * Rpx.unit : 0) - (tile.current ? 56 * Rpx.unit : 0)
            spacing: 6 * Rpx.unit
            PlainText {
                width: parent.width
                elide: Text.ElideRight
                wrapMode: Text.NoWrap
                maximumLineCount: 1
                text: tile.song.name || ""
                font.pixelSize: 30 * Rpx.unit
                font.weight: tile.current ? Font.DemiBold : Font.Normal
                color: tile.current ? "#07C160" : "#1A1A1A"
            }
            PlainText {
                width: parent.width
                elide: Text.ElideRight
                wrapMode: Text.NoWrap
                maximumLineCount: 1
                text: tile.song.subtitle || ""
                font.pixelSize: 24 * Rpx.unit
                color: tile.current ? "#B307C160" : "#8A8A8A"
            }
        }
        Image {
            visible: tile.current
            anchors.verticalCenter: parent.verticalCenter
            width: 40 * Rpx.unit
            height: width
            sourceSize: Qt.size(width * 2, height * 2)
            source: "qrc:/assets/icons/melodeck-speaker-green.svg"
        }
    }
}
