import QtQuick
import Tessaro

// Phone builds announce an incoming call over the whole screen and show
// that permission here. This build asks the adapter once, as they do, and
// draws nothing: no text, no switch, no size.
Item {
    id: row
    objectName: "fullScreenIntentRow"
    property alias model: adapterState

    FullScreenIntentRowModel {
        id: adapterState
        view: row
    }

    width: 0
    height: adapterState.revision, 0
}
