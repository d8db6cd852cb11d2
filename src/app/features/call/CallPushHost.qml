import QtQuick

// Delivers incoming-call notification taps; shows the page unchanged.
Item {
    objectName: "callPushHost"
    anchors.fill: parent
}
