import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Tessaro

// A short confirmation that closes itself: a dark card with a green check
// and the message. Neither a tap outside nor the back action closes it; its
// session closes it when the animation is over.
Popup {
    id: popup
    objectName: "successCheck"

    required property OverlaySession session
    property string message
    // One run of 1400 ms: fade in over the first 15%, hold for 60%, fade out
    // over the last 25%; the check pops in over the first 30%.
    readonly property int duration: 1400

    modal: true
    dim: true
    // Holds the keys, so the back action reaches nothing behind it either.
    focus: true
    padding: 0
    background: null
    anchors.centerIn: parent
    closePolicy: Popup.NoAutoClose
    T.Overlay.modal: Item {}

    Connections {
        target: popup.session
        function onClosed() { popup.close() }
    }

    onOpened: animation.restart()

    ParallelAnimation {
        id: animation
        objectName: "successCheckAnimation"
        SequentialAnimation {
            NumberAnimation {
                target: card; property: "opacity"; from: 0; to: 1
                duration: popup.duration * 0.15; easing.type: Easing.OutCubic
            }
            PauseAnimation { duration: popup.duration * 0.60 }
            NumberAnimation {
                target: card; property: "opacity"; from: 1; to: 0
                duration: popup.duration * 0.25; easing.type: Easing.InCubic
            }
        }
        NumberAnimation {
            target: circle; property: "scale"; from: 0; to: 1
            duration: popup.duration * 0.30; easing.type: Easing.OutBack
        }
    }

    contentItem: Rectangle {
        id: card
        objectName: "successCheckCard"
        implicitWidth: Math.max(136, Math.min(240, label.implicitWidth + 40))
        implicitHeight: column.implicitHeight + 44
        radius: 12
        color: AppTheme.light.toastCard
        opacity: 0

        Column {
            id: column
            anchors.centerIn: parent
            width: parent.width - 40
            spacing: 12

            Rectangle {
                id: circle
                anchors.horizontalCenter: parent.horizontalCenter
                width: 48
                height: 48
                radius: 24
                color: AppTheme.light.brandGreen
                scale: 0

                RepaintingCanvas {
                    anchors.fill: parent
                    onPaint: {
                        const ctx = getContext("2d")
                        ctx.reset()
                        ctx.strokeStyle = "white"
                        ctx.lineWidth = 4
                        ctx.lineCap = "round"
                        ctx.lineJoin = "round"
                        ctx.beginPath()
                        ctx.moveTo(width * 0.28, height * 0.52)
                        ctx.lineTo(width * 0.44, height * 0.67)
                        ctx.lineTo(width * 0.73, height * 0.36)
                        ctx.stroke()
                    }
                }
            }
            PlainText {
                id: label
                objectName: "successCheckMessage"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: popup.message
                color: "white"
                font.pixelSize: 15
            }
        }
    }
}
