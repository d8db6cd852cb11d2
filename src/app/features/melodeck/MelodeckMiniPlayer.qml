import QtQuick
import Tessaro

// The now-playing bar under the music pages: progress line, round cover,
// name and singer, play/pause and next; a tap elsewhere opens the player
// page. Without a current song it takes no space.
Rectangle {
    id: mini
    objectName: "melodeckMiniPlayer"

    visible: player.hasSong
    height: visible ? 4 * Rpx.unit + 112 * Rpx.unit : 0
    color: "#FFFFFF"

    MelodeckPlayerModel {
        id: player
    }

    MouseArea {
        objectName: "melodeckMiniPlayerTap"
        anchors.fill: parent
        onClicked: player.open("/melodeck/player")
    }
    Rectangle {
        width: parent.width
        height: 1
        color: "#E5E5E5"
    }
    Rectangle {
        id: track
        y: 1
        width: parent.width
        height: 4 * Rpx.unit
        color: "#EEEEEE"
        Rectangle {
            objectName: "melodeckMiniProgress"
            height: parent.height
            width: parent.width * player.progress
            color: "#07C160"
        }
    }
    Row {
        anchors.top: track.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 24 * Rpx.unit
        anchors.rightMargin: 16 * Rpx.unit
        spacing: 20 * Rpx.unit

        MelodeckCover {
            anchors.verticalCenter: parent.verticalCenter
            link: player.cover
            size: 80
            round: true
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - (80 + 20 * 3) * Rpx.unit - toggle.width - nextButton.width
            spacing: 4 * Rpx.unit
            PlainText {
                objectName: "melodeckMiniName"
                width: parent.width
                elide: Text.ElideRight
                wrapMode: Text.NoWrap
                maximumLineCount: 1
                text: player.name
                font.pixelSize: 28 * Rpx.unit
                color: "#1A1A1A"
            }
            PlainText {
                width: parent.width
                elide: Text.ElideRight
                wrapMode: Text.NoWrap
                maximumLineCount: 1
                text: player.singer
                font.pixelSize: 22 * Rpx.unit
                color: "#8A8A8A"
            }
        }
        MelodeckIconButton {
            id: toggle
            objectName: "melodeckMiniToggle"
            anchors.verticalCenter: parent.verticalCenter
            iconSize: 52
            iconSource: player.playing ? "qrc:/assets/icons/melodeck-pause-circle-dark.svg"
                                 : "qrc:/assets/icons/melodeck-play-circle-dark.svg"
            tip: player.revision, player.tr(player.playing ? "melodeck.pause" : "melodeck.play")
            onClicked: player.toggle()
        }
        MelodeckIconButton {
            id: nextButton
            objectName: "melodeckMiniNext"
            anchors.verticalCenter: parent.verticalCenter
            iconSize: 48
            iconSource: "qrc:/assets/icons/melodeck-next-dark.svg"
            tip: player.revision, player.tr("melodeck.next")
            onClicked: player.next()
        }
    }
}
