import QtQuick
import Tessaro

// Stub of the conversation list (its own screen replaces this file). The
// desktop frame gives it the highlighted row and, without a routed page, a
// pick callback.
Rectangle {
    id: page
    objectName: "conversationListPage"

    property string selectedId
    property bool selectable: false
    signal conversationPicked(string conversationId)

    color: AppTheme.light.background
    SystemHealthBanner { id: banner }
    TabPageStub {
        anchors.top: banner.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        pageName: "ConversationListPage"
        detail: page.selectedId
    }
}
