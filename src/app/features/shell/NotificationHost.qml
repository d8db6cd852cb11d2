import QtQuick

// Shows the in-app notifications over the page; the page alone for now.
Item {
    objectName: "notificationHost"
    anchors.fill: parent
}
