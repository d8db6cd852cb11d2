import QtQuick
import Tessaro

// Hold-to-talk: pressing records, the pointer's place chooses what the
// release does. The raw pointer goes to the VoiceRecordController in window
// coordinates; the overlay measures the window for it.
Rectangle {
    id: button
    objectName: "chatHoldToTalk"

    property VoiceRecordController voice
    property var tr: function (key) { return key }
    // The recording overlay, which knows the window's size and rpx.
    property Item overlay

    readonly property bool recording: voice !== null && voice.recording

    function zoneLabel(zone) {
        if (zone === 1)
            return tr("chat.touchCancel")
        if (zone === 2)
            return tr("chat.releaseToTranscribe")
        return tr("chat.touchEnd")
    }

    height: 70 * Rpx.unit
    radius: 10 * Rpx.unit
    color: !recording ? "white" : (voice.zone === 1 ? "#FFE54D42" : "#FF07C160")
    border.width: recording ? 0 : 1
    border.color: "#FFDDDDDD"

    Text {
        objectName: "chatHoldToTalkText"
        anchors.centerIn: parent
        text: button.recording ? button.zoneLabel(button.voice.zone) + " "
                                 + button.voice.seconds + "\u2033"
                               : button.tr("chat.touchSpeak")
        color: button.recording ? "white" : "#FF222222"
        font.pixelSize: 28 * Rpx.unit
        font.bold: true
    }

    MouseArea {
        anchors.fill: parent
        preventStealing: true
        onPressed: {
            if (button.overlay)
                button.voice.setWindow(button.overlay.width, button.overlay.height,
                                       button.overlay.Rpx.unit)
            button.voice.press()
        }
        onPositionChanged: function (mouse) {
            const at = mapToItem(null, mouse.x, mouse.y)
            button.voice.move(at.x, at.y)
        }
        onReleased: button.voice.release()
        onCanceled: button.voice.pointerCancel()
    }
}
