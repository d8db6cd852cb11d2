import QtQuick
import Tessaro

// What a held recording shows over the whole window: the phone's veil,
// speech bubble with the level bars and the cancel / transcribe / send
// areas, or the compact desktop card. It takes no pointer events: the held
// button keeps the gesture.
Item {
    id: overlay
    objectName: "voiceRecordOverlay"

    property VoiceRecordController voice
    property var tr: function (key) { return key }

    readonly property bool shown: voice !== null && voice.overlayShown
    readonly property real unit: Rpx.unit
    readonly property string hint: !voice ? ""
        : voice.transcribing ? tr("chat.transcribing")
        : voice.zone === 1 ? tr("chat.touchCancel")
        : voice.zone === 2 ? tr("chat.releaseToTranscribe")
        : tr("chat.touchEnd")

    anchors.fill: parent
    z: 9000
    enabled: false

    // ---- phone
    Item {
        objectName: "voiceRecordPhone"
        anchors.fill: parent
        visible: overlay.shown && !overlay.voice.desktopCard

        Rectangle {
            anchors.fill: parent
            color: "#B3000000"
        }

        // The speech bubble with its tail pointing down.
        Item {
            id: bubble
            readonly property real tail: 16 * overlay.unit
            width: Math.min(overlay.width * 0.46, 520 * overlay.unit)
            height: width * 0.52
            x: (overlay.width - width) / 2
            y: (overlay.height - 420 * overlay.unit - height) / 2
            RepaintingCanvas {
                id: bubbleShape
                anchors.fill: parent
                property real radius: 24 * overlay.unit
                property real tail: bubble.tail
                onRadiusChanged: requestPaint()
                onTailChanged: requestPaint()
                onPaint: {
                    const ctx = getContext("2d")
                    ctx.reset()
                    ctx.fillStyle = "#FF95EC69"
                    const w = width, h = height - tail / 2, r = radius
                    ctx.beginPath()
                    ctx.moveTo(r, 0)
                    ctx.arcTo(w, 0, w, h, r)
                    ctx.arcTo(w, h, 0, h, r)
                    ctx.arcTo(0, h, 0, 0, r)
                    ctx.arcTo(0, 0, w, 0, r)
                    ctx.closePath()
                    ctx.fill()
                    ctx.beginPath()
                    ctx.moveTo(w / 2 - tail, height - tail * 1.6)
                    ctx.lineTo(w / 2, height)
                    ctx.lineTo(w / 2 + tail, height - tail * 1.6)
                    ctx.closePath()
                    ctx.fill()
                }
            }
            VoiceLevelBars {
                objectName: "voiceRecordBars"
                visible: !overlay.voice.transcribing
                width: bubble.width * 0.72
                height: bubble.height * 0.52
                x: (bubble.width - width) / 2
                y: (bubble.height - bubble.tail / 2 - height) / 2
                levels: overlay.voice.levels
                barWidth: 7 * overlay.unit
                floor: 6 * overlay.unit
                span: 64 * overlay.unit
                barColor: "#FF222222"
            }
            VoiceSpinner {
                visible: overlay.voice.transcribing
                anchors.centerIn: parent
                size: 40 * overlay.unit
                color: "#FF222222"
            }
        }

        Item {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 420 * overlay.unit
            VoiceZoneChip {
                objectName: "voiceRecordCancelChip"
                x: 60 * overlay.unit
                y: (200 * overlay.unit - height) / 2
                label: overlay.tr("common.cancel")
                arrow: "\u2190"
                current: overlay.voice.zone === 1
                unit: overlay.unit
                restOpacity: 0.72
            }
            VoiceZoneChip {
                objectName: "voiceRecordTranscribeChip"
                x: parent.width - width - 60 * overlay.unit
                y: (200 * overlay.unit - height) / 2
                label: overlay.tr("chat.slideToTranscribe")
                arrow: "\u2192"
                current: overlay.voice.zone === 2
                unit: overlay.unit
                restOpacity: 0.72
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 220 * overlay.unit
                radius: 40 * overlay.unit
                color: overlay.voice.zone === 0 ? "white" : "#FFDDDDDD"
                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: parent.radius
                    color: parent.color
                }
                Text {
                    objectName: "voiceRecordHint"
                    anchors.centerIn: parent
                    text: overlay.hint
                    color: "#FF222222"
                    font.bold: true
                    font.pixelSize: 30 * overlay.unit
                }
            }
        }
    }

    // ---- desktop card
    Rectangle {
        objectName: "voiceRecordCard"
        visible: overlay.shown && overlay.voice.desktopCard
        width: 360
        height: cardColumn.implicitHeight + 32
        x: (overlay.width - width) / 2
        y: overlay.height - 16 - height
        radius: 12
        color: "#B3000000"

        // A soft shadow under the card.
        Rectangle {
            z: -1
            anchors.fill: parent
            anchors.margins: -4
            anchors.topMargin: 2
            radius: 16
            color: "#26000000"
        }

        Column {
            id: cardColumn
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 10
            Item {
                width: 260
                height: 38
                anchors.horizontalCenter: parent.horizontalCenter
                VoiceLevelBars {
                    objectName: "voiceRecordCardBars"
                    anchors.fill: parent
                    visible: !overlay.voice.transcribing
                    levels: overlay.voice.levels
                    barWidth: 3
                    floor: 4
                    span: 30
                    barColor: "#FF07C160"
                }
                VoiceSpinner {
                    visible: overlay.voice.transcribing
                    anchors.centerIn: parent
                    size: 22
                    color: "#FF07C160"
                }
            }
            Text {
                objectName: "voiceRecordCardLine"
                anchors.horizontalCenter: parent.horizontalCenter
                text: overlay.voice.seconds + "\u2033 \u00B7 "
                      + (overlay.voice.transcribing ? "" : overlay.hint)
                color: "#CCFFFFFF"
                font.pixelSize: 12
            }
            Item {
                width: parent.width
                height: Math.max(cancelCard.height, transcribeCard.height)
                VoiceZoneChip {
                    id: cancelCard
                    label: overlay.tr("common.cancel")
                    arrow: "\u2190"
                    current: overlay.voice.zone === 1
                    compact: true
                    restOpacity: 0.70
                }
                VoiceZoneChip {
                    id: transcribeCard
                    x: parent.width - width
                    label: overlay.tr("chat.slideToTranscribe")
                    arrow: "\u2192"
                    current: overlay.voice.zone === 2
                    compact: true
                    restOpacity: 0.70
                }
            }
        }
    }
}
