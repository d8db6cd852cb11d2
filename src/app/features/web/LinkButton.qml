import QtQuick
import Tessaro

// A full-width button of the link pages: filled (the main choice) or plain.
Rectangle {
    id: button

    property string text
    property bool filled: true

    signal clicked()

    width: parent ? parent.width : 0
    height: 88 * Rpx.unit
    radius: 12 * Rpx.unit
    opacity: enabled ? 1 : 0.4
    color: filled ? AppTheme.light.brandGreen : "white"
    border.width: filled ? 0 : 1
    border.color: AppTheme.light.hairline

    PlainText {
        anchors.centerIn: parent
        text: button.text
        color: button.filled ? "white" : AppTheme.light.text
        font.pixelSize: 32 * Rpx.unit
        font.weight: Font.Medium
    }
    MouseArea {
        anchors.fill: parent
        enabled: button.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
