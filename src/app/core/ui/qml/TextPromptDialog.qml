import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// A one-line question: the prompt over a field that has the focus at once.
// Enter submits the field.
VelicDialogBox {
    id: box
    objectName: "textPrompt"

    onOpened: field.forceActiveFocus()

    VelicDialogText {
        message: box.dialog.message
    }
    Item {
        width: parent.width
        height: field.height + 40 * Rpx.unit

        TextField {
            id: field
            objectName: "promptField"
            x: 48 * Rpx.unit
            width: parent.width - 2 * x
            height: 80 * Rpx.unit
            focus: true
            font.pixelSize: 30 * Rpx.unit
            color: AppTheme.light.text
            selectByMouse: true
            Component.onCompleted: text = box.dialog.text
            onTextChanged: box.dialog.text = text
            onAccepted: box.dialog.submitText(text)

            background: Rectangle {
                radius: 8 * Rpx.unit
                color: AppTheme.light.surface
                border.width: 1
                border.color: field.activeFocus ? AppTheme.light.primary : AppTheme.light.hairline
            }
        }
    }
}
