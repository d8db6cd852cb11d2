import QtQuick
import Tessaro

// A small turning arc while speech is turned into text.
Item {
    id: spinner
    property real size: 20
    property color color: "#FF222222"
    width: size
    height: size
    RepaintingCanvas {
        id: arc
        anchors.fill: parent
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            ctx.strokeStyle = spinner.color
            ctx.lineWidth = 2
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, width / 2 - 2, 0, Math.PI * 1.5)
            ctx.stroke()
        }
    }
    RotationAnimator on rotation {
        running: spinner.visible
        from: 0; to: 360; duration: 900
        loops: Animation.Infinite
    }
}
