import QtQuick
import Tessaro

// The screen share picker's sheet for the window's picker function: the
// sheet shows whichever picker is being opened.
QtObject {
    id: launcher

    property ScreenSharePickerModel picker
    readonly property Component sheet: Component {
        ScreenSharePickerSheet { picker: launcher.picker }
    }
}
