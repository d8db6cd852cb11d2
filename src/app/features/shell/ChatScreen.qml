import QtQuick
import Tessaro

// The screen of "/message/chat": on the wide desktop layout the frame on the
// messages tab with the conversation picked and its chat in the pane; on a
// narrow window the chat page alone.
Item {
    id: screen
    objectName: "chatScreen"

    property string conversationId

    readonly property bool wide: DesktopFlags.wideLayout(Window.width)

    Loader {
        anchors.fill: parent
        sourceComponent: screen.wide ? frameComponent : pageComponent
    }
    Component {
        id: frameComponent
        DesktopFrame {
            routed: true
            section: "message"
            conversationId: screen.conversationId
        }
    }
    Component {
        id: pageComponent
        ChatPage {
            conversationId: screen.conversationId
            embedded: false
        }
    }
}
