import QtQuick
import Tessaro

// Opens the group-call page for a tapped group-call invitation notification
// or the one that launched the application; the desktop has neither, so
// here it shows the page unchanged.
Item {
    objectName: "groupCallPushHost"
    anchors.fill: parent

    GroupCallPushDelivery {
        id: delivery
    }
}
