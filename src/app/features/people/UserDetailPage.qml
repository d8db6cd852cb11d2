import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// One user's page: the header, the friend-data row, the group block for a
// group's owner and managers, and the action rows; deleting a friend sits in
// the more menu. Embedded in the desktop contacts pane it has no title bar
// and asks the pane to close after a deletion.
Rectangle {
    id: page
    objectName: "userDetailPage"

    property string userId
    property string groupId
    property bool embedded: false
    signal closeRequested()

    // The mute sheet's choice while it is open; set before it opens.
    property var noSpeakChoice: null

    color: "#EDEDED"

    UserDetailPageModel {
        id: vm
        userId: page.userId
        groupId: page.groupId
        embedded: page.embedded
        view: page
        callSheet: callSheetContent
        deleteSheet: deleteSheetContent
        removeSheet: removeSheetContent
        noSpeakSheet: noSpeakSheetContent
        onCloseRequested: page.closeRequested()
    }
    readonly property alias pageModel: vm

    function t(key) { return vm.revision >= 0 ? vm.tr(key) : "" }

    AppTitleBar {
        id: bar
        visible: !page.embedded
        height: visible ? implicitHeight : 0
        title: ""
        color: "white"
    }
    Rectangle {
        id: paneBar
        visible: page.embedded
        anchors.top: parent.top
        width: parent.width
        height: visible ? 88 * Rpx.unit : 0
        color: "white"
        OverlayKeepOut { anchors.fill: parent }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 0.5
            color: "#E5E5E5"
        }
    }
    Item {
        id: more
        objectName: "userDetailMore"
        visible: vm.canDelete
        z: 2
        anchors.right: parent.right
        anchors.rightMargin: 20 * Rpx.unit
        y: page.embedded ? 0 : Rpx.statusBarHeight
        width: 80 * Rpx.unit
        height: page.embedded ? paneBar.height : Rpx.customBarHeight
        Text {
            anchors.centerIn: parent
            text: "\u22EF"
            font.pixelSize: 24
            font.bold: true
            color: "#333333"
        }
        MouseArea {
            anchors.fill: parent
            onClicked: moreMenu.open()
        }
        Menu {
            id: moreMenu
            y: more.height
            x: more.width - width
            width: 300 * Rpx.unit
            background: Rectangle { color: "#4C4C4C"; radius: 6 }
            MenuItem {
                objectName: "userDetailDeleteEntry"
                height: 96 * Rpx.unit
                contentItem: Text {
                    text: page.t("user.delFriend")
                    color: "white"
                    font.pixelSize: 28 * Rpx.unit
                    verticalAlignment: Text.AlignVCenter
                    leftPadding: 20 * Rpx.unit
                }
                background: Rectangle { color: parent.highlighted ? "#5A5A5A" : "transparent" }
                onTriggered: vm.deleteFriend()
            }
        }
    }

    Item {
        id: body
        anchors.top: page.embedded ? paneBar.bottom : bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width

        BusyIndicator {
            objectName: "userDetailSpinner"
            anchors.centerIn: parent
            visible: vm.loading
            running: visible
        }

        Column {
            objectName: "userDetailEmpty"
            visible: !vm.loading && !vm.shown
            y: 120 * Rpx.unit
            width: parent.width
            spacing: 24 * Rpx.unit
            ContactsEmpty {
                anchors.horizontalCenter: parent.horizontalCenter
                text: vm.errorText !== "" ? vm.errorText : page.t("common.noData")
            }
            Button {
                objectName: "userDetailRetry"
                anchors.horizontalCenter: parent.horizontalCenter
                flat: true
                onClicked: vm.reload()
                contentItem: Text {
                    text: page.t("common.retry")
                    color: "#576B95"
                    font.pixelSize: 28 * Rpx.unit
                }
            }
        }

        Flickable {
            id: scroll
            objectName: "userDetailList"
            visible: vm.shown
            anchors.fill: parent
            clip: true
            contentHeight: content.height + 40 * Rpx.unit
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: content
                width: scroll.width

                Rectangle {
                    objectName: "userDetailHeader"
                    width: parent.width
                    height: Math.max(headAvatar.height, headText.height) + 80 * Rpx.unit
                    color: "white"
                    ContactAvatar {
                        id: headAvatar
                        objectName: "userDetailAvatar"
                        x: 40 * Rpx.unit
                        anchors.verticalCenter: parent.verticalCenter
                        avatar: vm.avatar
                        circleAvatar: true
                        size: 113
                        MouseArea {
                            anchors.fill: parent
                            onClicked: vm.previewAvatar()
                        }
                    }
                    Column {
                        id: headText
                        anchors.left: headAvatar.right
                        anchors.leftMargin: 30 * Rpx.unit
                        anchors.right: parent.right
                        anchors.rightMargin: 30 * Rpx.unit
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 10 * Rpx.unit
                        PlainText {
                            objectName: "userDetailName"
                            width: parent.width
                            elide: Text.ElideRight
                            text: vm.name
                            font.pixelSize: 40 * Rpx.unit
                            font.weight: Font.DemiBold
                            color: "#111111"
                        }
                        PlainText {
                            objectName: "userDetailAccount"
                            visible: vm.account !== ""
                            width: parent.width
                            elide: Text.ElideRight
                            text: page.t("user.velicId") + "\uFF1A" + vm.account
                            font.pixelSize: 28 * Rpx.unit
                            color: "#999999"
                        }
                        PlainText {
                            visible: vm.location !== ""
                            width: parent.width
                            elide: Text.ElideRight
                            text: page.t("user.region") + "\uFF1A" + vm.location
                            font.pixelSize: 28 * Rpx.unit
                            color: "#999999"
                        }
                    }
                }

                Item { width: 1; height: vm.showFriendData ? 16 * Rpx.unit : 0 }
                Rectangle {
                    objectName: "userDetailFriendData"
                    visible: vm.showFriendData
                    width: parent.width
                    height: visible ? friendColumn.height + 40 * Rpx.unit : 0
                    color: friendTap.pressed ? "#ECECEC" : "white"
                    Column {
                        id: friendColumn
                        x: 30 * Rpx.unit
                        width: parent.width - 120 * Rpx.unit
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6 * Rpx.unit
                        Text {
                            text: page.t("user.friendData")
                            font.pixelSize: 30 * Rpx.unit
                            color: "#111111"
                        }
                        Text {
                            width: parent.width
                            wrapMode: Text.Wrap
                            text: page.t("user.friendDataHint")
                            font.pixelSize: 24 * Rpx.unit
                            lineHeight: 1.6
                            color: "#999999"
                        }
                    }
                    Image {
                        anchors.right: parent.right
                        anchors.rightMargin: 30 * Rpx.unit
                        anchors.verticalCenter: parent.verticalCenter
                        width: 32 * Rpx.unit
                        height: width
                        sourceSize: Qt.size(width, height)
                        source: "qrc:/assets/icons/chevron-right.svg"
                    }
                    MouseArea {
                        id: friendTap
                        anchors.fill: parent
                        onClicked: vm.openFriendData()
                    }
                }

                UserGroupBlock {
                    visible: vm.hasGroupBlock && page.groupId !== ""
                    width: parent.width
                    model: vm
                }

                Item { width: 1; height: actionRows.visible ? 16 * Rpx.unit : 0 }
                Column {
                    id: actionRows
                    objectName: "userDetailActions"
                    visible: vm.canSend || vm.canWebrtc || vm.canCall || vm.canAdd
                    width: parent.width
                    Repeater {
                        model: [
                            { key: "message.send", icon: "people-chat", on: vm.canSend, name: "send" },
                            { key: "common.webrtc", icon: "people-video", on: vm.canWebrtc, name: "webrtc" },
                            { key: "message.call", icon: "people-phone", on: vm.canCall, name: "call" },
                            { key: "user.addFriend", icon: "people-add", on: vm.canAdd, name: "add" }
                        ].filter(function (a) { return a.on })
                        delegate: Rectangle {
                            required property var modelData
                            required property int index
                            objectName: "userDetailAction_" + modelData.name
                            width: actionRows.width
                            height: 104 * Rpx.unit
                            color: actionTap.pressed ? "#ECECEC" : "white"
                            Rectangle {
                                visible: index > 0
                                width: parent.width
                                height: 0.5
                                color: "#E5E5E5"
                            }
                            Row {
                                anchors.centerIn: parent
                                spacing: 12 * Rpx.unit
                                Image {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 38 * Rpx.unit
                                    height: width
                                    sourceSize: Qt.size(width, height)
                                    source: "qrc:/assets/icons/" + modelData.icon + ".svg"
                                }
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: page.t(modelData.key)
                                    font.pixelSize: 30 * Rpx.unit
                                    color: "#576B95"
                                }
                            }
                            MouseArea {
                                id: actionTap
                                anchors.fill: parent
                                onClicked: {
                                    if (modelData.name === "send")
                                        vm.sendMessage()
                                    else if (modelData.name === "webrtc")
                                        vm.openCallSheet()
                                    else if (modelData.name === "call")
                                        vm.callPhone()
                                    else
                                        vm.addFriend()
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    Component {
        id: callSheetContent
        Column {
            property var sheet
            width: parent ? parent.width : 0
            SheetRow {
                objectName: "callSheetVoice"
                label: page.t("message.voiceCall")
                onTapped: sheet.close(false)
            }
            SheetRow {
                objectName: "callSheetVideo"
                label: page.t("message.videoCall")
                onTapped: sheet.close(true)
            }
            SheetRow {
                label: page.t("user.cancel")
                labelColor: "#E54D42"
                onTapped: sheet.closeEmpty()
            }
        }
    }
    Component {
        id: deleteSheetContent
        MemberRemoveSheet {
            messageKey: "friend.comfirmDel"
            tr: page.t
        }
    }
    Component {
        id: removeSheetContent
        MemberRemoveSheet {
            tr: page.t
        }
    }
    Component {
        id: noSpeakSheetContent
        MemberNoSpeakSheet {
            choice: page.noSpeakChoice
            tr: page.t
        }
    }

    Connections {
        target: page.Window.window
        function onFrameSwapped() { vm.firstFrameShown() }
    }
}
