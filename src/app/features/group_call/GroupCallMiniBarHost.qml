import QtQuick

// Shows the running group call's mini bar with the page; the page alone for now.
Item {
    objectName: "groupCallMiniBarHost"
    anchors.fill: parent
}
