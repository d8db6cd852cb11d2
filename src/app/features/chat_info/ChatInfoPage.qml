import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// The settings page of one conversation: who takes part, the group's own
// rows and the rows every conversation has. Embedded (the desktop side
// panel) it has no title bar and no page background of its own.
Rectangle {
    id: page
    objectName: "chatInfoPage"

    property string conversationId
    property int isGroup: 0
    property bool embedded: false
    // With a handler the clear row only calls clearHistoryRequested.
    property bool clearHandled: false
    signal clearHistoryRequested()

    color: embedded ? "transparent" : "#EDEDED"

    ChatInfoPageModel {
        id: vm
        conversationId: page.conversationId
        isGroup: page.isGroup
        context: page
    }
    readonly property alias pageModel: vm

    function t(key) { return vm.revision >= 0 ? vm.tr(key) : key }

    AppTitleBar {
        id: bar
        visible: !page.embedded
        height: visible ? implicitHeight : 0
        title: page.t("message.info") + (vm.groupChat && vm.total > 0 ? "(" + vm.total + ")" : "")
        Image {
            objectName: "chatInfoSearch"
            visible: vm.groupChat
            anchors.right: parent.right
            anchors.rightMargin: 30 * Rpx.unit
            y: Rpx.statusBarHeight + (Rpx.customBarHeight - height) / 2
            width: 40 * Rpx.unit
            height: width
            sourceSize: Qt.size(48, 48)
            source: "qrc:/assets/icons/search.svg"
            MouseArea {
                anchors.fill: parent
                anchors.margins: -12
                onClicked: vm.openHistory()
            }
        }
    }

    BusyIndicator {
        objectName: "chatInfoProgress"
        visible: !vm.found
        running: visible
        anchors.centerIn: parent
    }

    Flickable {
        id: scroller
        objectName: "chatInfoList"
        visible: vm.found
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentHeight: column.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        Column {
            id: column
            width: scroller.width
            topPadding: 20 * Rpx.unit
            spacing: 20 * Rpx.unit

            // The member grid of a group, or the peer and the create tile.
            Rectangle {
                objectName: "chatInfoMembersCard"
                visible: vm.groupChat || vm.peerChat
                width: parent.width
                height: grid.height + (vm.groupChat ? under.height : 0) + 20 * Rpx.unit
                color: "white"
                Flow {
                    id: grid
                    x: 20 * Rpx.unit
                    y: 20 * Rpx.unit
                    width: parent.width - 40 * Rpx.unit
                    Repeater {
                        model: vm.tiles
                        delegate: ChatInfoTile {
                            required property var model
                            kind: model.kind
                            userId: model.userId
                            name: model.name
                            avatar: model.avatar
                            objectName: model.tileKey
                            width: Math.floor(grid.width / 5)
                            Accessible.name: kind === "add" ? page.t("group.addUser")
                                           : kind === "remove" ? page.t("group.removeUser")
                                           : kind === "create" ? page.t("chat.createGroup") : name
                            onTapped: vm.openTile(kind, userId)
                        }
                    }
                }
                Item {
                    id: under
                    visible: vm.groupChat
                    anchors.top: grid.bottom
                    width: parent.width
                    height: 72 * Rpx.unit
                    BusyIndicator {
                        visible: vm.loading
                        running: visible
                        anchors.centerIn: parent
                        width: 16
                        height: 16
                    }
                    Row {
                        objectName: "chatInfoViewAll"
                        visible: !vm.loading
                        anchors.centerIn: parent
                        spacing: 6 * Rpx.unit
                        PlainText {
                            objectName: "chatInfoViewAllText"
                            text: vm.revision >= 0 && vm.total >= 0 ? vm.viewAllText() : ""
                            color: "#666666"
                            font.pixelSize: 26 * Rpx.unit
                        }
                        Image {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 26 * Rpx.unit
                            height: width
                            sourceSize: Qt.size(48, 48)
                            source: "qrc:/assets/icons/chevron-right.svg"
                            opacity: 0.5
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        enabled: !vm.loading
                        onClicked: vm.openMembers()
                    }
                }
            }

            // The group card.
            Column {
                objectName: "chatInfoGroupCard"
                visible: vm.groupChat
                width: parent.width
                ChatInfoRow {
                    objectName: "chatInfoGroupName"
                    label: page.t("group.groupName")
                    value: vm.displayName
                    onTapped: vm.rename()
                }
                ChatInfoRow {
                    objectName: "chatInfoQrCode"
                    visible: vm.qrRow
                    label: page.t("user.groupQrcode")
                    onTapped: vm.openQrCode()
                }
                ChatInfoRow {
                    objectName: "chatInfoNotice"
                    label: page.t("group.notice")
                    value: vm.notice.trim().length > 0 ? vm.notice : page.t("group.unNotice")
                    divider: vm.managementRow
                    onTapped: vm.openNotice()
                }
                ChatInfoRow {
                    objectName: "chatInfoManagement"
                    visible: vm.managementRow
                    label: page.t("group.management")
                    divider: false
                    onTapped: vm.openManagement(manageSheet)
                }
            }

            ChatInfoRow {
                objectName: "chatInfoHistory"
                label: page.t("chat.searchMsg")
                divider: false
                onTapped: vm.openHistory()
            }

            Column {
                width: parent.width
                ChatInfoSwitchRow {
                    objectName: "chatInfoMute"
                    label: page.t("group.noVoice")
                    value: vm.muted
                    onSwitched: function (on) { vm.setMuted(on) }
                }
                ChatInfoSwitchRow {
                    objectName: "chatInfoPin"
                    label: page.t("chat.isTop")
                    value: vm.pinned
                    divider: false
                    onSwitched: function (on) { vm.setPinned(on) }
                }
            }

            ChatInfoRow {
                objectName: "chatInfoBackground"
                label: page.t("chat.setBg")
                divider: false
                onTapped: vm.openBackground(backgroundSheet)
            }
            ChatInfoRow {
                objectName: "chatInfoClear"
                label: page.t("message.clearRecord")
                divider: false
                onTapped: page.clearHandled ? page.clearHistoryRequested() : vm.clearHistory()
            }
            ChatInfoRow {
                objectName: "chatInfoReport"
                label: page.t("chat.complaint")
                divider: false
                onTapped: vm.report()
            }
            ChatInfoRow {
                objectName: "chatInfoDanger"
                visible: vm.groupChat
                centred: true
                danger: true
                label: page.t(vm.dangerKey)
                divider: false
                onTapped: vm.removeGroup()
            }
            Item {
                width: 1
                height: 20 * Rpx.unit
            }
        }
    }

    Component {
        id: manageSheet
        GroupManageSheet {
            draft: vm.settingsDraft
            tr: page.t
        }
    }

    Component {
        id: backgroundSheet
        ChatBackgroundSheet {
            image: vm.backgroundImage
            tr: page.t
            onChoose: vm.chooseBackground()
            onRemove: vm.removeBackground()
        }
    }
}
