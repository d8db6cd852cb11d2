import QtQuick
import Tessaro

// The desktop information column beside the chat: 300 px, light grey, a
// hairline on its left edge, and the chat information page laid out as if
// the window were 300 px wide. Its clear row runs the chat's own clearing.
Rectangle {
    id: panel
    objectName: "chatInfoPanel"

    property string conversationId
    property int isGroup: 0
    property var tr: function (key) { return key }
    signal clearHistoryRequested()

    width: 300
    color: "#EDEDED"

    RpxScope {
        objectName: "chatInfoPanelScope"
        x: 0.5
        width: 300 - 0.5
        height: parent.height
        referenceWidth: 300
        ChatInfoPage {
            anchors.fill: parent
            conversationId: panel.conversationId
            isGroup: panel.isGroup
            embedded: true
            clearHandled: true
            onClearHistoryRequested: panel.clearHistoryRequested()
        }
    }
    Rectangle {
        width: 0.5
        height: parent.height
        color: AppTheme.light.hairline
    }
}
