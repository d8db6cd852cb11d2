import QtQuick
import Tessaro

// The voice mark: a dot and three arcs opening to the right. While playing,
// one, two and three arcs take turns over 900 ms; otherwise all three show.
RepaintingCanvas {
    id: wave
    objectName: "voiceWave"
    property bool playing: false
    property color color: "#FF111111"
    property real phase: 1
    readonly property int arcs: playing ? Math.min(3, Math.floor(phase * 3) + 1) : 3

    NumberAnimation on phase {
        id: cycle
        running: wave.playing
        from: 0
        to: 1
        duration: 900
        loops: Animation.Infinite
        onRunningChanged: if (!running) wave.phase = 1
    }

    onArcsChanged: requestPaint()
    onColorChanged: requestPaint()

    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        const s = Math.min(width, height)
        const cx = 0.24 * s
        const cy = height / 2
        ctx.fillStyle = color
        ctx.strokeStyle = color
        ctx.beginPath()
        ctx.arc(cx, cy, 0.12 * s, 0, Math.PI * 2)
        ctx.fill()
        ctx.lineWidth = 0.085 * s
        ctx.lineCap = "round"
        for (let i = 0; i < arcs; ++i) {
            ctx.beginPath()
            ctx.arc(cx, cy, (0.26 + 0.13 * i) * s, -0.875, 0.875)
            ctx.stroke()
        }
    }
}
