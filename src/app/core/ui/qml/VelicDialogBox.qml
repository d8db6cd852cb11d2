import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Tessaro

// The card of every modal question: white, 600 design pixels wide, its
// content on top and, when there are buttons, a hairline and one row of
// equal-width buttons with hairlines between them. It measures its design
// pixels as a 500-wide phone on a desktop window.
Popup {
    id: popup
    objectName: "velicDialog"

    required property VelicDialog dialog
    property bool desktopFeatures: true
    default property alias content: contentHolder.data

    readonly property int actionCount: dialog.actions.length

    modal: true
    dim: true
    focus: true
    padding: 0
    background: null
    anchors.centerIn: parent
    closePolicy: dialog.dismissible ? Popup.CloseOnPressOutside | Popup.CloseOnEscape
                                    : Popup.NoAutoClose
    T.Overlay.modal: Rectangle { color: AppTheme.light.modalBarrier }

    // Closed by Qt (a tap outside, Escape): a dismissal.
    onClosed: dialog.dismiss()
    Connections {
        target: popup.dialog
        function onClosed() { popup.close() }
    }

    contentItem: DesktopOverlayScale {
        desktopFeatures: popup.desktopFeatures
        implicitWidth: card.width
        implicitHeight: card.height

        Rectangle {
            id: card
            objectName: "velicDialogCard"
            width: 600 * Rpx.unit
            height: cardColumn.implicitHeight
            radius: 16 * Rpx.unit
            color: AppTheme.light.surface
            clip: true

            Column {
                id: cardColumn
                width: parent.width

                Column {
                    id: contentHolder
                    objectName: "velicDialogContent"
                    width: parent.width
                }
                Rectangle {
                    objectName: "velicDialogHairline"
                    visible: popup.actionCount > 0
                    width: parent.width
                    height: 1
                    color: AppTheme.light.hairline
                }
                Row {
                    id: actionRow
                    objectName: "velicDialogActions"
                    visible: popup.actionCount > 0
                    width: parent.width
                    height: 112 * Rpx.unit

                    Repeater {
                        model: popup.dialog.actions

                        Row {
                            id: cell
                            required property var modelData
                            required property int index
                            height: actionRow.height

                            Rectangle {
                                visible: cell.index > 0
                                width: 1
                                height: actionRow.height
                                color: AppTheme.light.hairline
                            }
                            AbstractButton {
                                id: button
                                objectName: "dialogAction" + cell.index
                                width: (card.width - (popup.actionCount - 1)) / popup.actionCount
                                height: actionRow.height
                                onClicked: popup.dialog.tapAction(cell.index)

                                background: Rectangle {
                                    color: button.pressed ? Qt.rgba(0, 0, 0, 0.05) : "transparent"
                                }
                                contentItem: Text {
                                    objectName: "dialogActionLabel" + cell.index
                                    text: cell.modelData.label
                                    textFormat: Text.PlainText
                                    color: cell.modelData.color
                                    font.pixelSize: 34 * Rpx.unit
                                    font.weight: Font.DemiBold
                                    horizontalAlignment: Text.AlignHCenter
                                    verticalAlignment: Text.AlignVCenter
                                    elide: Text.ElideRight
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
