import QtQuick
import Tessaro

// Phone builds keep a running call alive from a notification and show its
// switch here. This build asks the adapter once, as they do, and draws
// nothing: no text, no switch, no size.
Item {
    id: row
    objectName: "callKeepAliveNotificationRow"
    property alias model: adapterState

    CallKeepAliveNotificationRowModel {
        id: adapterState
        view: row
    }

    width: 0
    height: adapterState.revision, 0
}
