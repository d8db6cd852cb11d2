import QtQuick
import Tessaro

// The player page's disc: the round cover with a soft shadow, one turn every
// 24 s while playing; a pause keeps the angle and play goes on from there.
Item {
    id: disc

    property string link
    property real diameter: 460
    property bool playing: false

    width: diameter * Rpx.unit
    height: width

    Rectangle {
        anchors.centerIn: parent
        width: parent.width + 8
        height: width
        radius: width / 2
        color: "#40000000"
    }
    Rectangle {
        anchors.centerIn: parent
        width: parent.width + 2
        height: width
        radius: width / 2
        color: "#33000000"
    }
    Item {
        id: spinner
        objectName: "melodeckSpinner"
        anchors.fill: parent
        MelodeckCover {
            link: disc.link
            round: true
        }
        // Paused rather than stopped, so the disc keeps its angle and turns
        // on from there.
        RotationAnimation on rotation {
            from: 0
            to: 360
            duration: 24000
            loops: Animation.Infinite
            running: true
            paused: !disc.playing
        }
    }
}
