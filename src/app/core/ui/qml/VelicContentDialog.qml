import QtQuick
import Tessaro

// A dialog card around the caller's own content. A content with a `dialog`
// property receives the dialog, to close it with dialog.close(value).
VelicDialogBox {
    id: box

    property Component contentComponent

    Loader {
        width: parent.width
        sourceComponent: box.contentComponent
        onLoaded: {
            if ("dialog" in item)
                item.dialog = box.dialog
        }
    }
}
