import QtQuick
import Tessaro

// Stub of the chat page (the chat screen replaces this file): the
// conversation it was opened for.
Rectangle {
    id: page
    objectName: "chatPage"

    property string conversationId
    property bool embedded: false

    color: AppTheme.light.background
    AppTitleBar {
        id: bar
        title: "ChatPage"
        showBack: !page.embedded && Router.canPop
    }
    PlainText {
        objectName: "chatPageConversation"
        anchors.top: bar.bottom
        anchors.topMargin: 40 * Rpx.unit
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: page.conversationId
        font.pixelSize: 30 * Rpx.unit
    }
}
