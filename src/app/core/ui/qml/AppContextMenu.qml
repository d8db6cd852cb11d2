import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Tessaro

// A pop-up menu at a point: one 48 px entry per label, in order. Choosing
// an entry closes the session with its index; a tap outside or Escape
// closes it with nothing. Kept inside the window.
Popup {
    id: popup
    objectName: "appContextMenu"

    required property OverlaySession session
    property var labels: []
    property real fontPixelSize: 15
    property real minimumEntryWidth: 112

    modal: true
    dim: false
    focus: true
    padding: 0
    topPadding: 8
    bottomPadding: 8
    // Pushed in from the window's edges with a little air, not flush.
    margins: 8
    width: column.entryWidth
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    T.Overlay.modal: Item {}

    onClosed: session.dismiss()
    Connections {
        target: popup.session
        function onClosed() { popup.close() }
    }

    background: Rectangle {
        color: AppTheme.light.surface
        radius: 4
        border.width: 1
        border.color: AppTheme.light.hairline
    }

    contentItem: Column {
        id: column
        objectName: "appContextMenuEntries"
        readonly property real entryWidth: Math.min(280, Math.max(popup.minimumEntryWidth,
                                                                  measure.implicitWidth + 32))

        // The widest label sets the width of every entry.
        Column {
            id: measure
            visible: false
            Repeater {
                model: popup.labels
                Text {
                    required property var modelData
                    text: modelData
                    textFormat: Text.PlainText
                    font.pixelSize: popup.fontPixelSize
                }
            }
        }
        Repeater {
            model: popup.labels

            AbstractButton {
                id: entry
                required property var modelData
                required property int index
                objectName: "appMenuItem" + index
                width: column.entryWidth
                height: 48
                hoverEnabled: true
                onClicked: popup.session.close(index)

                background: Rectangle {
                    color: entry.pressed || entry.hovered ? Qt.rgba(0, 0, 0, 0.06) : "transparent"
                }
                contentItem: Text {
                    leftPadding: 16
                    rightPadding: 16
                    text: entry.modelData
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: AppTheme.light.text
                    font.pixelSize: popup.fontPixelSize
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
    }
}
