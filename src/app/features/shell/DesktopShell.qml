import QtQuick
import Tessaro

// Wraps the pages of a window. On a window wider than the column, while no
// full-window desktop frame is on screen, the pages show as a centred column
// `columnWidth` wide on the grey page, and measure their rpx against that
// column as on a phone of that width. With a frame on screen (or the shell
// switched off, or a window no wider than the column) the pages fill the
// area and see its own width.
Rectangle {
    id: shell
    objectName: "desktopShell"

    // The phone width of the column: 500 in the main window; a child window
    // gives its kind's window width.
    property real columnWidth: 500
    default property alias content: column.data

    // The width of the area around the shell, as rpx there measure it.
    readonly property real surroundingWidth: Rpx.layoutWidth
    readonly property bool narrowed: DesktopFlags.desktopShell
                                     && surroundingWidth > columnWidth
                                     && DesktopFlags.frames.count < 1

    anchors.fill: parent
    color: narrowed ? AppTheme.light.background : "transparent"

    RpxScope {
        id: column
        objectName: "desktopShellColumn"

        x: shell.narrowed ? Math.round((shell.width - shell.columnWidth) / 2) : 0
        width: shell.narrowed ? shell.columnWidth : shell.width
        height: shell.height
        referenceWidth: shell.narrowed ? shell.columnWidth : shell.surroundingWidth
        // A phone page stays inside its column.
        clip: shell.narrowed
    }
}
