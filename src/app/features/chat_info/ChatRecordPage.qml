import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// The history of one conversation from the server: five type tabs or a
// keyword search, ten messages a page with a pager, each message drawn as
// in the chat; a search hit opens the messages around it.
Rectangle {
    id: page
    objectName: "chatRecordPage"

    property string conversationId
    property int isGroup: 0

    color: "#EDEDED"

    ChatRecordPageModel {
        id: vm
        conversationId: page.conversationId
        isGroup: page.isGroup
        context: page
        contextSheet: contextSheet
    }
    readonly property alias pageModel: vm

    function t(key) { return vm.revision >= 0 ? vm.tr(key) : key }

    AppTitleBar {
        id: bar
        title: page.t("chat.messageRecord")
        Item {
            objectName: "chatRecordSearchToggle"
            anchors.right: parent.right
            anchors.rightMargin: 30 * Rpx.unit
            y: Rpx.statusBarHeight + (Rpx.customBarHeight - height) / 2
            width: 44 * Rpx.unit
            height: width
            ToolTip.text: page.t("common.search")
            ToolTip.visible: toggleArea.containsMouse
            Image {
                visible: !vm.searchMode
                anchors.fill: parent
                sourceSize: Qt.size(48, 48)
                source: "qrc:/assets/icons/search.svg"
            }
            Text {
                visible: vm.searchMode
                anchors.centerIn: parent
                text: "\u2715"
                color: AppTheme.light.titleText
                font.pixelSize: 34 * Rpx.unit
            }
            MouseArea {
                id: toggleArea
                anchors.fill: parent
                anchors.margins: -12
                hoverEnabled: true
                onClicked: {
                    if (vm.searchMode)
                        field.text = ""
                    vm.toggleSearch()
                    if (vm.searchMode)
                        field.forceActiveFocus()
                }
            }
        }
    }

    // The tabs, or the search row in search mode.
    Rectangle {
        id: head
        anchors.top: bar.bottom
        width: parent.width
        height: 88 * Rpx.unit
        color: "white"
        Row {
            visible: !vm.searchMode
            anchors.fill: parent
            Repeater {
                model: vm.tabs
                Item {
                    required property var modelData
                    objectName: "chatRecordTab_" + modelData.type
                    width: head.width / 5
                    height: head.height
                    Text {
                        anchors.centerIn: parent
                        text: page.t(modelData.key)
                        color: vm.type === modelData.type ? "#1677FF" : "#666666"
                        font.weight: vm.type === modelData.type ? Font.DemiBold : Font.Normal
                        font.pixelSize: 28 * Rpx.unit
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: vm.switchTab(modelData.type)
                    }
                }
            }
        }
        Item {
            visible: vm.searchMode
            anchors.fill: parent
            Image {
                id: searchIcon
                x: 30 * Rpx.unit
                anchors.verticalCenter: parent.verticalCenter
                width: 34 * Rpx.unit
                height: width
                sourceSize: Qt.size(48, 48)
                source: "qrc:/assets/icons/search-grey.svg"
            }
            TextField {
                id: field
                objectName: "chatRecordSearchField"
                anchors.left: searchIcon.right
                anchors.leftMargin: 12 * Rpx.unit
                anchors.right: searchButton.left
                anchors.rightMargin: 20 * Rpx.unit
                anchors.verticalCenter: parent.verticalCenter
                font.pixelSize: 28 * Rpx.unit
                placeholderText: page.t("common.keywords")
                placeholderTextColor: "#999999"
                inputMethodHints: Qt.ImhNoPredictiveText
                background: Item {}
                onAccepted: vm.search(text)
            }
            Rectangle {
                id: searchButton
                objectName: "chatRecordSearchButton"
                anchors.right: parent.right
                anchors.rightMargin: 30 * Rpx.unit
                anchors.verticalCenter: parent.verticalCenter
                width: searchLabel.implicitWidth + 40 * Rpx.unit
                height: 60 * Rpx.unit
                radius: 8 * Rpx.unit
                color: "#1677FF"
                Text {
                    id: searchLabel
                    anchors.centerIn: parent
                    text: page.t("common.search")
                    color: "white"
                    font.pixelSize: 26 * Rpx.unit
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: vm.search(field.text)
                }
            }
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 0.5
            color: AppTheme.light.hairline
        }
    }

    Item {
        id: body
        anchors.top: head.bottom
        anchors.bottom: pager.top
        width: parent.width

        BusyIndicator {
            objectName: "chatRecordProgress"
            visible: vm.loading
            running: visible
            anchors.centerIn: parent
        }
        PlainText {
            objectName: "chatRecordNone"
            visible: !vm.loading && vm.count === 0
            anchors.centerIn: parent
            text: page.t("common.none")
            color: "#999999"
            font.pixelSize: 28 * Rpx.unit
        }
        ListView {
            objectName: "chatRecordList"
            visible: !vm.loading && vm.count > 0
            anchors.fill: parent
            clip: true
            model: vm.rows
            delegate: Column {
                id: entry
                required property int index
                required property int kind
                required property bool mine
                required property string messageType
                required property string systemText
                required property int roleTag
                required property string senderName
                required property string avatar
                required property string timeText
                required property string messageText
                required property var links
                required property string quote
                required property string placeholder
                required property var media
                required property bool tail
                objectName: "chatRecordEntry_" + index
                width: ListView.view.width
                PlainText {
                    objectName: "chatRecordViewContext_" + entry.index
                    visible: vm.searchMode
                    anchors.right: parent.right
                    anchors.rightMargin: 30 * Rpx.unit
                    topPadding: 12 * Rpx.unit
                    text: page.t("message.viewContext")
                    color: "#1677FF"
                    font.pixelSize: 26 * Rpx.unit
                    MouseArea {
                        anchors.fill: parent
                        anchors.margins: -8
                        onClicked: vm.openContext(entry.index)
                    }
                }
                MessageBubble {
                    objectName: "chatRecordBubble_" + entry.index
                    kind: entry.kind
                    mine: entry.mine
                    messageType: entry.messageType
                    systemText: entry.systemText
                    roleTag: entry.roleTag
                    senderName: entry.senderName
                    avatar: entry.avatar
                    timeText: entry.timeText
                    messageText: entry.messageText
                    links: entry.links
                    quote: entry.quote
                    placeholder: entry.placeholder
                    media: entry.media
                    tail: entry.tail
                    circleAvatar: vm.circleAvatar
                    tr: page.t
                    onContentTapped: vm.tapContent(entry.index)
                }
                Rectangle {
                    width: parent.width
                    height: 0.5
                    color: AppTheme.light.hairline
                }
            }
        }
    }

    // The pager: always there.
    Rectangle {
        id: pager
        objectName: "chatRecordPager"
        anchors.bottom: parent.bottom
        width: parent.width
        height: 96 * Rpx.unit
        color: "white"
        Row {
            anchors.centerIn: parent
            spacing: 40 * Rpx.unit
            PagerArrow {
                objectName: "chatRecordPrevious"
                text: "\u2039"
                enabled: vm.canPrevious
                onTapped: vm.gotoPage(vm.page - 1)
            }
            Text {
                objectName: "chatRecordPageLabel"
                anchors.verticalCenter: parent.verticalCenter
                text: vm.page + " / " + vm.pages
                color: "#999999"
                font.pixelSize: 28 * Rpx.unit
            }
            PagerArrow {
                objectName: "chatRecordNext"
                text: "\u203A"
                enabled: vm.canNext
                onTapped: vm.gotoPage(vm.page + 1)
            }
        }
        Rectangle {
            width: parent.width
            height: 0.5
            color: AppTheme.light.hairline
        }
    }

    component PagerArrow: Text {
        id: arrow
        signal tapped()
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        color: enabled ? "#1677FF" : "#CCCCCC"
        font.pixelSize: 52 * Rpx.unit
        MouseArea {
            anchors.fill: parent
            anchors.margins: -16
            enabled: arrow.enabled
            onClicked: arrow.tapped()
        }
    }

    Component {
        id: contextSheet
        ChatRecordContextSheet {
            model: vm.contextModel
            circleAvatar: false
            tr: page.t
        }
    }
}
