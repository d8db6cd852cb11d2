import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// The friend applications: received and sent tabs, pages of ten with a
// pager, the answer dialog for a pending received one; pull down to reload.
Rectangle {
    id: page
    objectName: "newFriendsPage"

    color: "#EDEDED"

    NewFriendsPageModel {
        id: vm
        view: page
        answerContent: answerText
    }
    readonly property alias pageModel: vm

    Component {
        id: answerText
        VelicDialogText {
            message: vm.revision >= 0 ? vm.tr("friend.comfirmAgree") : ""
        }
    }

    AppTitleBar {
        id: bar
        title: vm.revision >= 0 ? vm.tr("friend.newApply") : ""
        Item {
            objectName: "newFriendsSearchUser"
            anchors.right: parent.right
            anchors.rightMargin: 16 * Rpx.unit
            y: Rpx.statusBarHeight
            width: 80 * Rpx.unit
            height: Rpx.customBarHeight
            Image {
                anchors.centerIn: parent
                width: 44 * Rpx.unit
                height: width
                sourceSize: Qt.size(width, height)
                source: "qrc:/assets/icons/person-add.svg"
            }
            ToolTip.visible: addHover.hovered
            ToolTip.text: vm.revision >= 0 ? vm.tr("friend.seachFriend") : ""
            HoverHandler { id: addHover }
            MouseArea {
                anchors.fill: parent
                onClicked: vm.openUserSearch()
            }
        }
    }

    Rectangle {
        id: tabs
        anchors.top: bar.bottom
        width: parent.width
        height: 80 * Rpx.unit
        color: "white"
        Row {
            anchors.centerIn: parent
            Repeater {
                model: [vm.revision >= 0 ? vm.tr("user.recieve") : "",
                        vm.revision >= 0 ? vm.tr("user.sendApply") : ""]
                delegate: Item {
                    objectName: "newFriendsTab_" + index
                    readonly property bool current: vm.tab === index
                    width: tabLabel.implicitWidth + 80 * Rpx.unit
                    height: tabs.height
                    Text {
                        id: tabLabel
                        anchors.centerIn: parent
                        text: modelData
                        font.pixelSize: 30 * Rpx.unit
                        color: parent.current ? "#0389FB" : "#666666"
                    }
                    Rectangle {
                        anchors.bottom: parent.bottom
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: tabLabel.implicitWidth
                        height: 4 * Rpx.unit
                        color: parent.current ? "#0389FB" : "transparent"
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: vm.switchTab(index)
                    }
                }
            }
        }
    }
    Rectangle {
        id: divider
        anchors.top: tabs.bottom
        width: parent.width
        height: 1
        color: "#EEEEEE"
    }

    BusyIndicator {
        objectName: "newFriendsSpinner"
        anchors.centerIn: list
        visible: vm.loading && list.count === 0
        running: visible
    }

    ListView {
        id: list
        objectName: "newFriendsList"
        anchors.top: divider.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        model: vm.rows
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.DragOverBounds
        visible: !(vm.loading && count === 0)
        onDragEnded: {
            if (-(contentY - originY) > 120 * Rpx.unit)
                vm.reload()
        }

        header: Item {
            width: list.width
            height: list.count === 0 ? empty.height + 80 * Rpx.unit : 0
            ContactsEmpty {
                id: empty
                objectName: "newFriendsEmpty"
                visible: list.count === 0
                y: 80 * Rpx.unit
                anchors.horizontalCenter: parent.horizontalCenter
                text: vm.revision >= 0 ? vm.tr("common.none") : ""
            }
        }

        delegate: Rectangle {
            id: row
            required property int index
            required property string userId
            required property string title
            required property string avatar
            required property string remark
            required property int status
            objectName: "newFriendsRow_" + index
            width: list.width
            height: Math.max(rowAvatar.height, column.height) + 40 * Rpx.unit
            color: "white"
            ContactAvatar {
                id: rowAvatar
                x: 30 * Rpx.unit
                y: 20 * Rpx.unit
                avatar: row.avatar
                circleAvatar: vm.circleAvatar
                size: 80
            }
            Column {
                id: column
                anchors.left: rowAvatar.right
                anchors.leftMargin: 14 * Rpx.unit
                anchors.right: action.left
                anchors.rightMargin: 20 * Rpx.unit
                y: 20 * Rpx.unit
                topPadding: 6 * Rpx.unit
                spacing: 10 * Rpx.unit
                Text {
                    objectName: "newFriendsMainLine"
                    width: parent.width
                    wrapMode: Text.Wrap
                    font.pixelSize: 28 * Rpx.unit
                    color: "#666666"
                    textFormat: Text.StyledText
                    // The name is escaped: it shows as written, never as markup.
                    text: vm.revision >= 0
                          ? escaped(vm.mainLineBefore()) + "<font color=\"#0389FB\">" + escaped(row.title)
                            + "</font>" + escaped(vm.mainLineAfter()) : ""
                    function escaped(s) {
                        return s.replace(/&/g, "&amp;").replace(/</g, "&lt;")
                                .replace(/>/g, "&gt;").replace(/"/g, "&quot;")
                    }
                }
                Text {
                    visible: row.remark !== ""
                    width: parent.width
                    text: row.remark
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 24 * Rpx.unit
                    color: "#666666"
                }
            }
            MouseArea {
                anchors.fill: column
                onClicked: vm.openDetail(row.index)
            }
            Item {
                id: action
                objectName: "newFriendsAction_" + row.index
                anchors.right: parent.right
                anchors.rightMargin: 30 * Rpx.unit
                y: 20 * Rpx.unit
                width: Math.max(actionText.visible ? actionText.implicitWidth : 0,
                                optionPill.visible ? optionPill.width : 0)
                height: Math.max(actionText.implicitHeight, optionPill.visible ? optionPill.height : 0)
                Text {
                    id: actionText
                    objectName: "newFriendsActionText"
                    visible: row.status === 0 || row.status === 1
                             || (row.status === 2 && vm.tab === 1)
                    text: vm.revision < 0 ? "" : row.status === 0 ? vm.tr("friend.refused")
                          : row.status === 1 ? vm.tr("message.send") : vm.tr("friend.waitAgree")
                    font.pixelSize: 28 * Rpx.unit
                    color: row.status === 0 ? "#E54D42" : row.status === 1 ? "#0389FB" : "#F37B1D"
                    MouseArea {
                        anchors.fill: parent
                        enabled: row.status === 1
                        onClicked: vm.openChat(row.index)
                    }
                }
                Rectangle {
                    id: optionPill
                    objectName: "newFriendsOption"
                    visible: row.status === 2 && vm.tab === 0
                    width: optionText.implicitWidth + 48 * Rpx.unit
                    height: optionText.implicitHeight + 20 * Rpx.unit
                    radius: 30 * Rpx.unit
                    color: "#39B54A"
                    Text {
                        id: optionText
                        anchors.centerIn: parent
                        text: vm.revision >= 0 ? vm.tr("common.option") : ""
                        font.pixelSize: 26 * Rpx.unit
                        color: "white"
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: vm.respond(row.index)
                    }
                }
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 0.5
                color: "#EEEEEE"
            }
        }

        footer: Item {
            width: list.width
            height: vm.pages > 1 && list.count > 0 ? 100 * Rpx.unit : 0
            visible: height > 0
            Row {
                anchors.centerIn: parent
                spacing: 30 * Rpx.unit
                Item {
                    objectName: "newFriendsPrevious"
                    width: 60 * Rpx.unit
                    height: width
                    enabled: vm.page > 1
                    opacity: enabled ? 1 : 0.3
                    Image {
                        anchors.centerIn: parent
                        width: 40 * Rpx.unit
                        height: width
                        sourceSize: Qt.size(width, height)
                        source: "qrc:/assets/icons/chevron-left.svg"
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: vm.previousPage()
                    }
                }
                Text {
                    objectName: "newFriendsPagerText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: vm.page + " / " + vm.pages
                    font.pixelSize: 26 * Rpx.unit
                    color: "#666666"
                }
                Item {
                    objectName: "newFriendsNext"
                    width: 60 * Rpx.unit
                    height: width
                    enabled: vm.page < vm.pages
                    opacity: enabled ? 1 : 0.3
                    Image {
                        anchors.centerIn: parent
                        width: 40 * Rpx.unit
                        height: width
                        sourceSize: Qt.size(width, height)
                        source: "qrc:/assets/icons/chevron-right.svg"
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: vm.nextPage()
                    }
                }
            }
        }
    }

    Connections {
        target: page.Window.window
        function onFrameSwapped() { vm.firstFrameShown() }
    }
}
