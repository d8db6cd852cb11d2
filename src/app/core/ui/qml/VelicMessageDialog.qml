import QtQuick
import Tessaro

// An alert or a confirmation: the dialog's message over its buttons.
VelicDialogBox {
    id: box

    VelicDialogText {
        message: box.dialog.message
        maxHeight: box.dialog.maxMessageHeight
    }
}
