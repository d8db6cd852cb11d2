import QtQuick

// The desktop frame around the pages; the page alone for now.
Item {
    objectName: "desktopShell"
    anchors.fill: parent
}
