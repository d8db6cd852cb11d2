import QtQuick
import Tessaro

// Holds a full-window desktop frame (the three-column frame, the desktop
// login view, the wide group-call page). While it is on screen it counts in
// DesktopFlags.frames, so the desktop shell gives the whole window to the
// pages instead of its phone column. Its content fills it.
Item {
    id: scope

    default property alias content: body.data

    DesktopFrameTracker {
        frames: DesktopFlags.frames
    }

    Item {
        id: body
        anchors.fill: parent
    }
}
