import QtQuick

// Around every page: the running one-to-one call attaches here. Shows the page unchanged for now.
Item {
    objectName: "callHost"
    anchors.fill: parent
}
