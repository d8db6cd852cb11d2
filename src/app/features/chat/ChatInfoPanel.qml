import QtQuick
import Tessaro

// Stub of the desktop information column (the chat information screens
// replace this file): 300 px beside the chat, with the one action the chat
// hands it, clearing the history on this device.
Rectangle {
    id: panel
    objectName: "chatInfoPanel"

    property string conversationId
    property int isGroup: 0
    property var tr: function (key) { return key }
    signal clearHistoryRequested()

    width: 300
    color: "white"

    Rectangle {
        width: 0.5
        height: parent.height
        color: AppTheme.light.hairline
    }
    PlainText {
        id: heading
        x: 20
        y: 18
        text: panel.tr("message.info")
        font.pixelSize: 16
        font.bold: true
    }
    Rectangle {
        objectName: "chatInfoPanelClear"
        y: heading.y + heading.height + 18
        width: parent.width
        height: 48
        color: clearHover.hovered ? "#FFF5F5F5" : "white"
        PlainText {
            x: 20
            anchors.verticalCenter: parent.verticalCenter
            text: panel.tr("chat.clearHistory")
            color: "#FFE54D42"
            font.pixelSize: 14
        }
        HoverHandler { id: clearHover }
        TapHandler { onTapped: panel.clearHistoryRequested() }
    }
}
