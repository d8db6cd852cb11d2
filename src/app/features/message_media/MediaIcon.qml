import QtQuick
import Tessaro

// The small line icons of the media and card views, drawn in place:
// "broken" (a torn picture), "play" (a triangle in a circle outline),
// "playFilled" (a filled circle with a triangle cut out), "pin", "camera",
// "phone", "note", "article", "person".
RepaintingCanvas {
    id: icon
    property string name: "broken"
    property color color: "#FF111111"
    property bool mirrored: false

    implicitWidth: 24
    implicitHeight: 24
    onNameChanged: requestPaint()
    onColorChanged: requestPaint()
    onMirroredChanged: requestPaint()

    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        const s = Math.min(width, height)
        if (s <= 0)
            return
        ctx.save()
        ctx.translate((width - s) / 2, (height - s) / 2)
        if (mirrored) {
            ctx.translate(s, 0)
            ctx.scale(-1, 1)
        }
        ctx.strokeStyle = color
        ctx.fillStyle = color
        ctx.lineWidth = Math.max(1, s * 0.08)
        ctx.lineCap = "round"
        ctx.lineJoin = "round"
        ctx.beginPath()
        switch (name) {
        case "broken":
            ctx.moveTo(s * 0.1, s * 0.2); ctx.lineTo(s * 0.55, s * 0.2)
            ctx.lineTo(s * 0.45, s * 0.45); ctx.lineTo(s * 0.6, s * 0.6)
            ctx.lineTo(s * 0.5, s * 0.8); ctx.lineTo(s * 0.1, s * 0.8); ctx.closePath()
            ctx.moveTo(s * 0.68, s * 0.2); ctx.lineTo(s * 0.9, s * 0.2)
            ctx.lineTo(s * 0.9, s * 0.8); ctx.lineTo(s * 0.64, s * 0.8)
            ctx.lineTo(s * 0.74, s * 0.6); ctx.lineTo(s * 0.6, s * 0.45); ctx.closePath()
            ctx.stroke()
            ctx.beginPath()
            ctx.arc(s * 0.28, s * 0.38, s * 0.06, 0, Math.PI * 2)
            ctx.fill()
            break
        case "play":
            ctx.arc(s / 2, s / 2, s * 0.44, 0, Math.PI * 2)
            ctx.stroke()
            ctx.beginPath()
            ctx.moveTo(s * 0.41, s * 0.31); ctx.lineTo(s * 0.7, s * 0.5); ctx.lineTo(s * 0.41, s * 0.69)
            ctx.closePath()
            ctx.fill()
            break
        case "playFilled":
            ctx.arc(s / 2, s / 2, s * 0.48, 0, Math.PI * 2)
            ctx.fill()
            ctx.globalCompositeOperation = "destination-out"
            ctx.beginPath()
            ctx.moveTo(s * 0.41, s * 0.3); ctx.lineTo(s * 0.72, s * 0.5); ctx.lineTo(s * 0.41, s * 0.7)
            ctx.closePath()
            ctx.fill()
            break
        case "pin":
            ctx.arc(s / 2, s * 0.4, s * 0.28, Math.PI * 0.8, Math.PI * 2.2)
            ctx.lineTo(s / 2, s * 0.92)
            ctx.closePath()
            ctx.stroke()
            ctx.beginPath()
            ctx.arc(s / 2, s * 0.4, s * 0.1, 0, Math.PI * 2)
            ctx.stroke()
            break
        case "camera":
            ctx.rect(s * 0.08, s * 0.28, s * 0.58, s * 0.44)
            ctx.moveTo(s * 0.66, s * 0.44); ctx.lineTo(s * 0.92, s * 0.3)
            ctx.lineTo(s * 0.92, s * 0.7); ctx.lineTo(s * 0.66, s * 0.56)
            ctx.stroke()
            break
        case "phone":
            ctx.moveTo(s * 0.22, s * 0.12); ctx.lineTo(s * 0.36, s * 0.12)
            ctx.lineTo(s * 0.42, s * 0.32); ctx.lineTo(s * 0.32, s * 0.4)
            ctx.quadraticCurveTo(s * 0.4, s * 0.6, s * 0.6, s * 0.68)
            ctx.lineTo(s * 0.68, s * 0.58); ctx.lineTo(s * 0.88, s * 0.64)
            ctx.lineTo(s * 0.88, s * 0.78)
            ctx.quadraticCurveTo(s * 0.86, s * 0.9, s * 0.74, s * 0.88)
            ctx.quadraticCurveTo(s * 0.14, s * 0.8, s * 0.12, s * 0.26)
            ctx.quadraticCurveTo(s * 0.12, s * 0.14, s * 0.22, s * 0.12)
            ctx.stroke()
            break
        case "note":
            ctx.moveTo(s * 0.4, s * 0.72); ctx.lineTo(s * 0.4, s * 0.16); ctx.lineTo(s * 0.82, s * 0.08)
            ctx.lineTo(s * 0.82, s * 0.64)
            ctx.stroke()
            ctx.beginPath()
            ctx.ellipse(s * 0.14, s * 0.64, s * 0.26, s * 0.2)
            ctx.fill()
            ctx.beginPath()
            ctx.ellipse(s * 0.56, s * 0.56, s * 0.26, s * 0.2)
            ctx.fill()
            break
        case "article":
            ctx.rect(s * 0.16, s * 0.1, s * 0.68, s * 0.8)
            ctx.moveTo(s * 0.3, s * 0.32); ctx.lineTo(s * 0.7, s * 0.32)
            ctx.moveTo(s * 0.3, s * 0.5); ctx.lineTo(s * 0.7, s * 0.5)
            ctx.moveTo(s * 0.3, s * 0.68); ctx.lineTo(s * 0.56, s * 0.68)
            ctx.stroke()
            break
        case "person":
            ctx.arc(s / 2, s * 0.36, s * 0.18, 0, Math.PI * 2)
            ctx.fill()
            ctx.beginPath()
            ctx.arc(s / 2, s * 0.98, s * 0.36, Math.PI, Math.PI * 2)
            ctx.fill()
            break
        }
        ctx.restore()
    }
}
