import QtQuick
import Tessaro

// Delivers incoming-call notification taps into the call intake; shows the
// page unchanged.
Item {
    objectName: "callPushHost"
    anchors.fill: parent

    CallPushDelivery {
        id: delivery
    }
}
