import QtQuick
import Tessaro

// One conversation's page inside ChatPage: the top bar, the messages from
// the newest at the bottom upwards with the history spinner at the top, the
// mention and new-message pills, and the slot of the input bar. Every
// behaviour is in ChatViewModel; this file only binds and forwards input.
Rectangle {
    id: page
    objectName: "chatPageBody"

    property string conversationId
    property bool embedded: false
    readonly property ChatViewModel model: vm

    color: "#FFEDEDED"

    ChatViewModel {
        id: vm
        conversationId: page.conversationId
        embedded: page.embedded
        context: page
        recordSheet: recordSheetContent
        onScrollToNewestRequested: list.positionViewAtBeginning()
        onMentionPanelRequested: vm.showMentionPanel(mentionSheet)
        onMenuCardRequested: function (geometry, entries) {
            menuCard.geometry = geometry
            menuCard.entries = entries
            menuCard.open()
        }
    }

    MessageMenuCard {
        id: menuCard
        closeLabel: vm.revision >= 0 ? vm.tr("common.close") : ""
        onChosen: function (value) { vm.chooseFromCard(value) }
    }

    // The rows' translations, one function for all of them.
    readonly property var trOf: function (key) { return vm.revision >= 0 ? vm.tr(key) : key }

    readonly property bool panelShown: page.embedded && vm.found && vm.infoPanel !== null
                                       && vm.infoPanel.open
    // The panel stands beside the messages while they keep a readable
    // width; on a narrower pane it lies over their right part instead.
    readonly property real readableWidth: 400
    readonly property bool panelOver: page.panelShown && page.width - 300 < page.readableWidth

    Item {
        id: column
        width: page.panelShown && !page.panelOver ? page.width - 300 : page.width
        height: page.height

    // The overlays of the window (the group call's pill and invitation)
    // sit over the messages, never over the panel beside them.
    OverlayRegion {
        anchors.fill: parent
        visible: page.panelShown
    }

    ChatNavBar {
        id: nav
        model: vm
        embedded: page.embedded
    }

    // A group's running or live call, above the messages; no space without one.
    GroupCallBar {
        id: callBar
        anchors.top: nav.bottom
        width: parent.width
        conversationId: vm.isGroup ? vm.conversationId : ""
        onTapped: vm.openGroupCall()
    }

    Item {
        id: body
        objectName: "chatBody"
        anchors.top: callBar.bottom
        anchors.bottom: inputSlot.top
        width: parent.width
        clip: true

        PlainText {
            objectName: "chatNoContact"
            visible: vm.looked && !vm.found && vm.revision >= 0
            anchors.centerIn: parent
            text: vm.revision >= 0 ? vm.tr("group.noContact") : ""
            color: "#FF999999"
            font.pixelSize: 28 * Rpx.unit
        }

        ChatBackdrop {
            anchors.fill: parent
            visible: vm.found
            address: vm.background
            veil: vm.backgroundVeil
        }

        ListView {
            id: list
            objectName: "chatList"
            anchors.fill: parent
            visible: vm.found
            verticalLayoutDirection: ListView.BottomToTop
            model: vm.items
            reuseItems: true
            cacheBuffer: 400

            // How far the view is from the newest end and how much is left
            // beyond its top: the model pages and counts by them.
            readonly property real offsetFromNewest:
                Math.max(0, originY + contentHeight - height - contentY)
            onOffsetFromNewestChanged: vm.listOffset = offsetFromNewest
            onContentYChanged: vm.listScrolled(contentY - originY)

            footer: Item {
                width: list.width
                height: vm.loadingHistory ? 40 : 0
                Rectangle {
                    objectName: "chatHistorySpinner"
                    visible: vm.loadingHistory
                    anchors.centerIn: parent
                    width: 16; height: 16; radius: 8
                    color: "transparent"
                    border.width: 2
                    border.color: "#FF999999"
                    Rectangle { width: 8; height: 8; color: page.color }
                    RotationAnimator on rotation {
                        running: vm.loadingHistory
                        from: 0; to: 360; duration: 900
                        loops: Animation.Infinite
                    }
                }
            }

            // A row takes its values from the items itself (MessageBubbleItem):
            // the roles copied into string properties declared here were a
            // new string on the QML heap each, at every reuse of a row.
            delegate: Item {
                id: entry
                required property int index
                required property bool divider
                required property string label

                width: ListView.view.width
                height: divider ? dividerItem.height : bubbleItem.height

                ChatTimeDivider {
                    id: dividerItem
                    visible: entry.divider
                    label: entry.divider ? entry.label : ""
                }
                MessageBubble {
                    id: bubbleItem
                    visible: !entry.divider
                    rows: vm.items
                    row: entry.index
                    uploadPercent: bubbleItem.status === 1 && inputBar.sending.uploadRevision > 0
                                   ? inputBar.sending.uploadPercent(bubbleItem.rowKey) : -1
                    showOnline: vm.showOnline
                    circleAvatar: vm.circleAvatar
                    tr: page.trOf
                    onMenuRequested: function (at) { vm.openMenu(entry.index, at) }
                    onResendRequested: vm.resend(entry.index)
                    onReeditRequested: inputBar.sending.reedit(entry.index)
                    onLinkTapped: function (url) { vm.openLink(url) }
                    onAvatarTapped: vm.openAvatar(entry.index)
                    onContentTapped: vm.openContent(entry.index)
                }
            }
        }

        // Unread mentions of the user: opens the mention panel.
        Rectangle {
            objectName: "chatMentionPill"
            visible: vm.mentionCount > 0
            x: 30 * Rpx.unit
            y: body.height - 140 * Rpx.unit - height
            width: mentionText.implicitWidth + 40 * Rpx.unit
            height: mentionText.implicitHeight + 20 * Rpx.unit
            radius: 30
            color: "#FFF37B1D"
            Text {
                id: mentionText
                anchors.centerIn: parent
                text: vm.revision >= 0 ? vm.trCount("message.remindMe", vm.mentionCount) : ""
                color: "white"
                font.pixelSize: 24 * Rpx.unit
            }
            TapHandler { onTapped: vm.openMentions() }
        }

        // Messages that came while the user read older ones.
        Rectangle {
            objectName: "chatNewMessagePill"
            visible: vm.newMessageCount > 0
            x: body.width - 30 * Rpx.unit - width
            y: body.height - 140 * Rpx.unit - height
            width: Math.max(height, newText.implicitWidth + 40 * Rpx.unit)
            height: newText.implicitHeight + 20 * Rpx.unit
            radius: height / 2
            color: "#FF0389FB"
            Text {
                id: newText
                objectName: "chatNewMessageCount"
                anchors.centerIn: parent
                text: vm.newMessageCount
                color: "white"
                font.pixelSize: 24 * Rpx.unit
            }
            TapHandler {
                onTapped: {
                    list.positionViewAtBeginning()
                    vm.clearNewMessages()
                }
            }
        }
    }

    // The input bar goes here.
    Item {
        id: inputSlot
        objectName: "chatInputSlot"
        anchors.bottom: parent.bottom
        width: parent.width
        height: inputBar.implicitHeight
        ChatInput { id: inputBar; chat: vm; width: parent.width; anchors.bottom: parent.bottom }
    }
    }

    // Lying over the messages, the panel leaves the bars above and the input
    // below in reach, and starts below the overlays at their place.
    OverlayRoom {
        id: overPanel
        x: page.width - 300
        width: 300
        height: page.height
    }
    Loader {
        objectName: "chatInfoPanelSlot"
        active: page.panelShown
        x: page.width - 300
        y: page.panelOver ? Math.max(callBar.y + callBar.height,
                                     overPanel.reach > 0 ? overPanel.reach + 12 * Rpx.unit : 0)
                          : 0
        width: 300
        height: (page.panelOver ? inputSlot.y : page.height) - y
        sourceComponent: ChatInfoPanel {
            conversationId: vm.conversationId
            isGroup: vm.isGroup
            over: page.panelOver
            tr: function (key) { return vm.revision >= 0 ? vm.tr(key) : key }
            onClearHistoryRequested: vm.clearHistory()
        }
    }

    Component {
        id: recordSheetContent
        GroupCallRecordSheet { record: vm.groupCallRecord }
    }

    Component {
        id: mentionSheet
        MentionPanel {
            conversationId: vm.conversationId
            userId: vm.userId
        }
    }
}
