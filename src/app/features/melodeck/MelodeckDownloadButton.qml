import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// The player page's download button: a ring while downloading (spinning
// while nothing has arrived yet), a green tick when done, else the arrow.
MelodeckIconButton {
    id: button

    // "none", "downloading", "done" or "failed".
    property string status: "none"
    property real progress: 0

    iconSource: status === "done" ? "qrc:/assets/icons/melodeck-download-done-green.svg"
        : status === "downloading" ? "" : "qrc:/assets/icons/melodeck-download-white.svg"

    Item {
        objectName: "melodeckDownloadRing"
        visible: button.status === "downloading"
        anchors.centerIn: parent
        width: 48 * Rpx.unit
        height: width
        RepaintingCanvas {
            id: ring
            anchors.fill: parent
            property real fraction: button.progress
            onFractionChanged: requestPaint()
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                const r = width / 2 - 2
                ctx.lineWidth = 3
                ctx.strokeStyle = "#33FFFFFF"
                ctx.beginPath()
                ctx.arc(width / 2, height / 2, r, 0, 2 * Math.PI)
                ctx.stroke()
                ctx.strokeStyle = "#FFFFFF"
                ctx.beginPath()
                const part = fraction > 0 ? fraction : 0.25
                ctx.arc(width / 2, height / 2, r, -Math.PI / 2, -Math.PI / 2 + part * 2 * Math.PI)
                ctx.stroke()
            }
            RotationAnimation on rotation {
                running: button.status === "downloading" && button.progress <= 0
                from: 0
                to: 360
                duration: 1000
                loops: Animation.Infinite
            }
        }
    }
}
