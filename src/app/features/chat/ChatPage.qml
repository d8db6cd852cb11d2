import QtQuick
import Tessaro

// The screen of one conversation, as the chat route and the desktop frame's
// chat pane show it. Each conversation gets a page of its own: when the
// pane switches to another one, the old page and its state go and a fresh
// one starts for the new conversation.
Item {
    id: page
    objectName: "chatPage"

    property string conversationId
    property bool embedded: false
    readonly property ChatViewModel model: body.count > 0 && body.itemAt(0) ? body.itemAt(0).model
                                                                            : null

    Repeater {
        id: body
        model: [page.conversationId]
        delegate: ChatPageBody {
            required property string modelData
            width: page.width
            height: page.height
            conversationId: modelData
            embedded: page.embedded
        }
    }
}
