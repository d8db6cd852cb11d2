import QtQuick
import Tessaro

// The desktop information column beside the chat (or over its messages on a
// narrow pane): 300 px, light grey, a hairline on its left edge, and the
// chat information page laid out as if the window were 300 px wide. Its
// clear row runs the chat's own clearing.
Rectangle {
    id: panel
    objectName: "chatInfoPanel"

    property string conversationId
    property int isGroup: 0
    property var tr: function (key) { return key }
    // Lying over the messages rather than beside them.
    property bool over: false
    signal clearHistoryRequested()

    width: 300
    color: "#EDEDED"

    // Over the messages, a press or a turn of the wheel on the panel's
    // background stays in the panel.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onWheel: function (wheel) { wheel.accepted = true }
    }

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
    // Over the messages: a shade at its left and a hairline on top set it
    // apart from the bubbles under it.
    Rectangle {
        visible: panel.over
        x: -width
        width: 6
        height: parent.height
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: "#00000000" }
            GradientStop { position: 1; color: "#22000000" }
        }
    }
    Rectangle {
        visible: panel.over
        width: parent.width
        height: 0.5
        color: AppTheme.light.hairline
    }
}
