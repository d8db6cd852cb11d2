import QtQuick
import Tessaro

// A voice message: as wide as it is long, the wave next to the tail and the
// seconds at the other end. A tap plays it or stops it; one voice plays at a
// time in the window.
Rectangle {
    id: view
    objectName: "voiceBubble"
    property var media: ({})
    property bool mine: false

    readonly property real unit: Rpx.unit
    readonly property string address: media.url || ""
    readonly property bool playing: address !== "" && VoicePlayback.playing === address

    width: (media.widthRpx || 180) * unit
    height: 88 * unit
    radius: 20 * unit
    color: mine ? "#FF95EC69" : "#FFFFFFFF"

    VoiceWaveIcon {
        id: waveIcon
        objectName: "voiceWave"
        playing: view.playing
        width: 44 * view.unit
        height: width
        anchors.verticalCenter: parent.verticalCenter
        x: view.mine ? view.width - 24 * view.unit - width : 24 * view.unit
        // Own messages: the arcs open toward the text.
        transform: Scale {
            origin.x: waveIcon.width / 2
            xScale: view.mine ? -1 : 1
        }
    }
    Text {
        objectName: "voiceSeconds"
        anchors.verticalCenter: parent.verticalCenter
        x: view.mine ? 24 * view.unit : view.width - 24 * view.unit - width
        text: (view.media.duration || 0) + " \""
        color: "#FF111111"
        font.pixelSize: 32 * view.unit
    }
    TapHandler {
        onTapped: VoicePlayback.toggle(view.address)
    }
}
