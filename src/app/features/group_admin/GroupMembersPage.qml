import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// Every member of one group: a keyword filter, role tags and mutes, the way
// to a member's profile and, for the owner and managers, the action sheet.
Rectangle {
    id: page
    objectName: "groupMembersPage"

    property string groupId

    color: "#EDEDED"

    GroupMembersPageModel {
        id: vm
        groupId: page.groupId
        context: page
        keyword: field.text
        actionSheet: actionSheet
        noSpeakSheet: noSpeakSheet
        removeSheet: removeSheet
    }
    readonly property alias pageModel: vm

    function t(key) { return vm.revision >= 0 ? vm.tr(key) : key }

    AppTitleBar {
        id: bar
        title: page.t("group.user")
    }

    Rectangle {
        id: searchRow
        anchors.top: bar.bottom
        width: parent.width
        height: 96 * Rpx.unit
        color: "white"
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
            objectName: "groupMembersSearch"
            anchors.left: searchIcon.right
            anchors.leftMargin: 12 * Rpx.unit
            anchors.right: parent.right
            anchors.rightMargin: 30 * Rpx.unit
            anchors.verticalCenter: parent.verticalCenter
            font.pixelSize: 28 * Rpx.unit
            placeholderText: page.t("common.keywords")
            placeholderTextColor: "#999999"
            background: Item {}
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 0.5
            color: AppTheme.light.hairline
        }
    }

    BusyIndicator {
        objectName: "groupMembersProgress"
        visible: vm.loading
        running: visible
        anchors.centerIn: parent
    }
    ContactsEmpty {
        objectName: "groupMembersEmpty"
        visible: !vm.loading && (vm.failed || vm.rows.count === 0)
        anchors.centerIn: parent
        text: page.t("common.none")
    }
    ListView {
        id: list
        objectName: "groupMembersList"
        visible: !vm.loading && !vm.failed && vm.rows.count > 0
        anchors.top: searchRow.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        model: vm.rows
        boundsBehavior: Flickable.DragOverBounds
        // Pulled down past the top and let go: load again.
        onDragEnded: if (contentY < originY - 120 * Rpx.unit) vm.refresh()

        delegate: Rectangle {
            id: row
            required property string memberId
            required property string displayName
            required property string avatar
            required property string tagKey
            required property string tagColor
            required property bool mine
            required property string muteUntil
            required property bool more
            objectName: "groupMember_" + memberId
            width: ListView.view.width
            height: 130 * Rpx.unit
            color: "white"

            ContactAvatar {
                id: face
                objectName: "groupMemberAvatar_" + row.memberId
                x: 30 * Rpx.unit
                anchors.verticalCenter: parent.verticalCenter
                avatar: row.avatar
                circleAvatar: true
                size: 90
                MouseArea {
                    anchors.fill: parent
                    onClicked: vm.openMember(row.memberId)
                }
            }
            Column {
                anchors.left: face.right
                anchors.leftMargin: 20 * Rpx.unit
                anchors.right: moreIcon.left
                anchors.rightMargin: 20 * Rpx.unit
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8 * Rpx.unit
                Row {
                    width: parent.width
                    spacing: 10 * Rpx.unit
                    PlainText {
                        id: name
                        width: Math.min(implicitWidth, parent.width - tags.width - 10 * Rpx.unit)
                        anchors.verticalCenter: parent.verticalCenter
                        wrapMode: Text.NoWrap
                        elide: Text.ElideRight
                        text: row.displayName
                        color: "#1A1A1A"
                        font.pixelSize: 30 * Rpx.unit
                    }
                    Row {
                        id: tags
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 8 * Rpx.unit
                        MemberTag {
                            objectName: "groupMemberRole_" + row.memberId
                            visible: row.tagKey !== ""
                            text: page.t(row.tagKey)
                            tone: row.tagColor === "red" ? "#E54D42" : "#F37B1D"
                        }
                        MemberTag {
                            objectName: "groupMemberMine_" + row.memberId
                            visible: row.mine
                            text: page.t("user.mine")
                            tone: "#999999"
                        }
                    }
                }
                Text {
                    objectName: "groupMemberMute_" + row.memberId
                    visible: row.muteUntil !== ""
                    text: page.t("group.noSpeakTo") + "\uFF1A" + row.muteUntil
                    color: "#E54D42"
                    font.pixelSize: 24 * Rpx.unit
                }
            }
            Item {
                id: moreIcon
                objectName: "groupMemberMore_" + row.memberId
                visible: row.more
                anchors.right: parent.right
                anchors.rightMargin: 30 * Rpx.unit
                anchors.verticalCenter: parent.verticalCenter
                width: row.more ? 50 * Rpx.unit : 0
                height: 50 * Rpx.unit
                Row {
                    anchors.centerIn: parent
                    spacing: 6 * Rpx.unit
                    Repeater {
                        model: 3
                        Rectangle {
                            width: 8 * Rpx.unit
                            height: width
                            radius: width / 2
                            color: "#999999"
                        }
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -10
                    onClicked: vm.openActions(row.memberId)
                }
            }
            Rectangle {
                anchors.bottom: parent.bottom
                x: 30 * Rpx.unit
                width: parent.width - x
                height: 1
                color: AppTheme.light.hairline
            }
        }
    }

    Component {
        id: actionSheet
        MemberActionSheet {
            member: vm.sheetMember
            tr: page.t
        }
    }
    Component {
        id: noSpeakSheet
        MemberNoSpeakSheet {
            choice: vm.noSpeak
            tr: page.t
        }
    }
    Component {
        id: removeSheet
        MemberRemoveSheet {
            tr: page.t
        }
    }
}
