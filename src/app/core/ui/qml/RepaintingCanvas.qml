import QtQuick

// A canvas that paints again whenever it is shown or resized. A paint asked
// for while it is hidden (a list's pooled row, a part switched off) or
// before it has its size is lost: it would go on showing what it drew for
// an earlier row, or nothing. Users still ask for a paint when what they
// draw from changes.
Canvas {
    onVisibleChanged: if (visible) requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()
}
