import QtQuick

// Delivers group-call invitation taps; shows the page unchanged.
Item {
    objectName: "groupCallPushHost"
    anchors.fill: parent
}
