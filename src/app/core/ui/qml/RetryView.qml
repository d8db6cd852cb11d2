import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// The placeholder for content that failed to load: a grey message and under
// it a text button. Callers pass the text of "common.loadFailed" (or their
// own error text) and of "common.retry"; both are shown as written.
Item {
    id: view

    property string message
    property string label

    // The button was pressed.
    signal retry()

    implicitHeight: column.implicitHeight

    Column {
        id: column
        anchors.centerIn: parent
        width: view.width
        spacing: 8

        PlainText {
            objectName: "retryMessage"
            width: column.width
            horizontalAlignment: Text.AlignHCenter
            color: AppTheme.light.secondaryText
            font.pixelSize: 14
            text: view.message
        }

        Button {
            objectName: "retryButton"
            anchors.horizontalCenter: parent.horizontalCenter
            flat: true
            onClicked: view.retry()
            contentItem: Text {
                objectName: "retryLabel"
                textFormat: Text.PlainText
                text: view.label
                color: AppTheme.light.primary
                font.pixelSize: 14
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
    }
}
