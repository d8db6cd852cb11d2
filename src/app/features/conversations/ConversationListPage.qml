import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// The list of the user's conversations: the connection row, the health
// banner, and the conversations (pinned first, folded away from three on)
// with a row menu; pull down to sync. In the desktop frame it highlights
// the picked conversation and reports picks instead of navigating.
Rectangle {
    id: page
    objectName: "conversationListPage"

    property string selectedId
    property bool selectable: false
    signal conversationPicked(string conversationId)

    color: "white"

    ConversationListPageModel {
        id: vm
        view: page
    }
    readonly property alias pageModel: vm

    function open(conversationId) {
        if (page.selectable)
            page.conversationPicked(conversationId)
        else
            vm.openChat(conversationId)
    }

    // The group call's pill and invitation at their places over the top of
    // the page (a phone's): the rows start below them, whole and in reach.
    OverlayRoom {
        id: overlays
        anchors.fill: parent
    }

    // The connection row.
    Rectangle {
        id: statusRow
        objectName: "conversationConnectionRow"
        readonly property bool shown: vm.connectionRow !== "none"
        y: overlays.reach > 0 ? overlays.reach + 12 * Rpx.unit : 0
        visible: shown
        width: parent.width
        height: shown ? statusContent.height + 44 * Rpx.unit : 0
        color: "white"
        Row {
            id: statusContent
            x: 33 * Rpx.unit
            y: 22 * Rpx.unit
            width: parent.width - 66 * Rpx.unit
            spacing: 14 * Rpx.unit
            Image {
                width: 34 * Rpx.unit
                height: width
                sourceSize: Qt.size(width, height)
                anchors.verticalCenter: parent.verticalCenter
                source: vm.connectionRow === "disconnected" ? "qrc:/assets/icons/info-red.svg"
                                                               : "qrc:/assets/icons/sync-grey.svg"
            }
            Text {
                objectName: "conversationConnectionText"
                width: parent.width - 34 * Rpx.unit * 2 - 28 * Rpx.unit
                anchors.verticalCenter: parent.verticalCenter
                text: vm.connectionText
                elide: Text.ElideRight
                font.pixelSize: 28 * Rpx.unit
                color: "#666666"
            }
            Image {
                width: 34 * Rpx.unit
                height: width
                sourceSize: Qt.size(width, height)
                anchors.verticalCenter: parent.verticalCenter
                source: "qrc:/assets/icons/refresh-grey.svg"
            }
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 0.5
            color: "#EEEEEE"
        }
        MouseArea {
            anchors.fill: parent
            onClicked: vm.reconnect()
        }
    }
    SystemHealthBanner {
        id: banner
        anchors.top: statusRow.bottom
    }

    ListView {
        id: list
        objectName: "conversationList"
        anchors.top: banner.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        // A failed read shows its hint in place of the rows.
        model: vm.listState === "failed" ? null : vm.rows
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.DragOverBounds
        reuseItems: true
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        property bool refreshing: false
        readonly property real pullDistance: Math.max(0, -(contentY - originY))
        onDragEnded: {
            if (pullDistance > 120 * Rpx.unit && !refreshing) {
                refreshing = true
                vm.refresh()
            }
        }
        Connections {
            target: vm
            function onRefreshFinished() { list.refreshing = false }
        }

        // Pulling works in every state, also while the list is empty.
        header: Item {
            width: list.width
            height: (list.refreshing ? 80 * Rpx.unit : 0)
                    + (vm.empty ? hint.height + 200 * Rpx.unit : 0)
                    + (vm.listState === "failed" ? failure.height : 0)
            BusyIndicator {
                visible: list.refreshing
                running: visible
                anchors.horizontalCenter: parent.horizontalCenter
                width: 60 * Rpx.unit
                height: width
                y: 10 * Rpx.unit
            }
            Text {
                id: hint
                objectName: "conversationEmptyHint"
                visible: vm.empty
                y: parent.height - height
                width: parent.width
                topPadding: 40 * Rpx.unit
                bottomPadding: 40 * Rpx.unit
                horizontalAlignment: Text.AlignHCenter
                text: vm.revision >= 0 ? vm.tr("common.noData") : ""
                font.pixelSize: 28 * Rpx.unit
                color: "#999999"
            }
            // The store could not be read: what went wrong, in its own words.
            Column {
                id: failure
                objectName: "conversationFailureHint"
                visible: vm.listState === "failed"
                y: parent.height - height
                width: parent.width
                topPadding: 40 * Rpx.unit
                bottomPadding: 40 * Rpx.unit
                spacing: 12 * Rpx.unit
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: vm.revision >= 0 ? vm.tr("common.loadFailed") : ""
                    font.pixelSize: 28 * Rpx.unit
                    color: "#999999"
                }
                PlainText {
                    objectName: "conversationFailureText"
                    x: 40 * Rpx.unit
                    width: parent.width - 80 * Rpx.unit
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    maximumLineCount: 3
                    elide: Text.ElideRight
                    text: vm.failureText
                    font.pixelSize: 24 * Rpx.unit
                    color: "#B2B2B2"
                }
            }
        }

        delegate: ConversationTile {
            id: row
            required property var model
            required conversationId
            required title
            required online
            required prefix
            required preview
            required live
            required timeLabel
            required badge
            required badgeText
            objectName: "conversationTile_" + conversationId
            avatarUrl: model.avatar
            isGroup: model.isGroup === 1
            circleAvatar: vm ? vm.circleAvatar : false
            pinned: model.isTop === 1
            selected: page && conversationId === page.selectedId && page.selectedId !== ""
            onTapped: page.open(conversationId)
            onMenuRequested: pos => vm.showRowMenu(conversationId, pos)
        }

        footer: Rectangle {
            id: foldRow
            objectName: "conversationFoldRow"
            visible: vm.folding
            width: list.width
            height: visible ? foldContent.height + 40 * Rpx.unit : 0
            color: "white"
            Row {
                id: foldContent
                x: 30 * Rpx.unit
                y: 20 * Rpx.unit
                width: parent.width - 60 * Rpx.unit
                spacing: 26 * Rpx.unit
                Item {
                    width: 80 * Rpx.unit
                    height: 44 * Rpx.unit
                    Image {
                        anchors.centerIn: parent
                        width: 40 * Rpx.unit
                        height: width
                        sourceSize: Qt.size(width, height)
                        source: "qrc:/assets/icons/list-grey.svg"
                    }
                }
                Text {
                    width: parent.width - 80 * Rpx.unit - 44 * Rpx.unit - 52 * Rpx.unit
                    anchors.verticalCenter: parent.verticalCenter
                    text: vm.revision >= 0 ? vm.tr("chat.foldPinned") : ""
                    elide: Text.ElideRight
                    font.pixelSize: 30 * Rpx.unit
                    color: "#333333"
                }
                Image {
                    objectName: "conversationFoldArrow"
                    property bool up: vm.foldArrowUp
                    anchors.verticalCenter: parent.verticalCenter
                    width: 44 * Rpx.unit
                    height: width
                    sourceSize: Qt.size(width, height)
                    source: up ? "qrc:/assets/icons/arrow-up-grey.svg"
                               : "qrc:/assets/icons/arrow-down-grey.svg"
                }
            }
            MouseArea {
                anchors.fill: parent
                onClicked: vm.toggleFold()
            }
        }
    }

    // Until the store's first list: loading is not "no data".
    BusyIndicator {
        objectName: "conversationLoading"
        visible: vm.listState === "loading"
        running: visible
        anchors.centerIn: list
        width: 72 * Rpx.unit
        height: width
        palette.dark: "#0389FB"
    }

    // The one sync of this page, after its first frame.
    Connections {
        target: page.Window.window
        enabled: page.visible
        function onFrameSwapped() {
            vm.firstFrameShown()
        }
    }
}
