import QtQuick

// Stacks the group-call banner across the top of the page; the page alone for now.
Item {
    objectName: "groupCallBannerHost"
    anchors.fill: parent
}
