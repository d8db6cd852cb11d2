import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// The contacts list: the entry rows (friend applications, groups, system
// notices), the friends under their index letters and the side index bar;
// pull down to sync. In the desktop frame it highlights the friend or entry
// shown in the pane and reports picked friends instead of navigating.
Rectangle {
    id: page
    objectName: "contactsPage"

    // "newFriends", "groups" or a user id.
    property string selectedId
    property bool selectable: false
    signal contactPicked(string userId)

    color: "white"

    ContactsPageModel { id: vm }
    readonly property alias pageModel: vm

    function openFriend(userId) {
        if (page.selectable)
            page.contactPicked(userId)
        else
            vm.openDetail(userId)
    }

    ListView {
        id: list
        objectName: "contactsList"
        anchors.fill: parent
        clip: true
        model: vm.friends
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.DragOverBounds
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

        header: Column {
            width: list.width
            Item {
                width: parent.width
                height: list.refreshing ? 80 * Rpx.unit : 0
                BusyIndicator {
                    visible: list.refreshing
                    running: visible
                    anchors.centerIn: parent
                    width: 60 * Rpx.unit
                    height: width
                }
            }
            Repeater {
                model: vm.entries
                delegate: Rectangle {
                    objectName: "contactsEntry_" + modelData.key
                    width: list.width
                    height: 96 * Rpx.unit
                    color: page.selectedId === modelData.key ? "#EDEDED" : "white"
                    HoverHighlight {
                        anchors.fill: parent
                        highlightEnabled: DesktopFlags.desktopFeatures
                    }
                    Rectangle {
                        id: tileIcon
                        x: 30 * Rpx.unit
                        anchors.verticalCenter: parent.verticalCenter
                        width: 80 * Rpx.unit
                        height: width
                        radius: 10 * Rpx.unit
                        color: modelData.color
                        Image {
                            anchors.centerIn: parent
                            width: 48 * Rpx.unit
                            height: width
                            sourceSize: Qt.size(width, height)
                            source: modelData.icon
                        }
                    }
                    Text {
                        anchors.left: tileIcon.right
                        anchors.leftMargin: 24 * Rpx.unit
                        anchors.right: badge.left
                        anchors.rightMargin: 16 * Rpx.unit
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData.label
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: 34 * Rpx.unit
                        color: "#1A1A1A"
                    }
                    Rectangle {
                        id: badge
                        objectName: "contactsEntryBadge"
                        visible: modelData.badge !== ""
                        anchors.right: parent.right
                        anchors.rightMargin: 30 * Rpx.unit
                        anchors.verticalCenter: parent.verticalCenter
                        height: 36 * Rpx.unit
                        width: visible ? Math.max(height, badgeText.implicitWidth + 16 * Rpx.unit) : 0
                        radius: 18 * Rpx.unit
                        color: "#FA5151"
                        Text {
                            id: badgeText
                            anchors.centerIn: parent
                            text: modelData.badge
                            color: "white"
                            font.pixelSize: 22 * Rpx.unit
                        }
                    }
                    Rectangle {
                        anchors.bottom: parent.bottom
                        x: 134 * Rpx.unit
                        width: parent.width - x
                        height: 0.5
                        color: "#E5E5E5"
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: vm.openEntry(modelData.key)
                    }
                }
            }
        }

        section.property: "indexLetter"
        section.criteria: ViewSection.FullString
        section.delegate: Rectangle {
            required property string section
            objectName: "contactsSection_" + section
            width: list.width
            height: 58 * Rpx.unit
            color: "#EDEDED"
            Text {
                x: 30 * Rpx.unit
                anchors.verticalCenter: parent.verticalCenter
                text: parent.section
                font.pixelSize: 26 * Rpx.unit
                color: "#666666"
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 0.5
                color: "#D5D5D5"
            }
        }

        delegate: Rectangle {
            id: row
            required property string contactId
            required property string displayName
            required property string realName
            required property string avatar
            required property int isOnline
            objectName: "contactsFriend_" + contactId
            width: list.width
            height: 96 * Rpx.unit
            color: page.selectedId !== "" && page.selectedId === contactId ? "#EDEDED" : "white"
            HoverHighlight {
                anchors.fill: parent
                highlightEnabled: DesktopFlags.desktopFeatures
            }
            ContactAvatar {
                id: friendAvatar
                x: 30 * Rpx.unit
                anchors.verticalCenter: parent.verticalCenter
                anchors.verticalCenterOffset: 3 * Rpx.unit
                avatar: row.avatar
                circleAvatar: vm.circleAvatar
                showOnline: vm.onlineShown && row.isOnline === 1
                size: 80
            }
            Text {
                anchors.left: friendAvatar.right
                anchors.leftMargin: 18 * Rpx.unit
                anchors.right: parent.right
                anchors.rightMargin: 60 * Rpx.unit
                anchors.verticalCenter: parent.verticalCenter
                text: row.displayName !== "" ? row.displayName
                                             : (row.realName !== "" ? row.realName : row.contactId)
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 34 * Rpx.unit
                color: "#1A1A1A"
            }
            Rectangle {
                anchors.bottom: parent.bottom
                x: 140 * Rpx.unit
                width: parent.width - x
                height: 0.5
                color: "#E5E5E5"
            }
            MouseArea {
                anchors.fill: parent
                onClicked: page.openFriend(row.contactId)
            }
        }

        footer: Item {
            width: list.width
            height: vm.friendCount === 0 ? emptyPicture.height + 80 * Rpx.unit + 40 * Rpx.unit
                                         : countLine.height + 48 * Rpx.unit + 40 * Rpx.unit
            ContactsEmpty {
                id: emptyPicture
                objectName: "contactsEmpty"
                visible: vm.friendCount === 0
                y: 80 * Rpx.unit
                anchors.horizontalCenter: parent.horizontalCenter
            }
            Text {
                id: countLine
                objectName: "contactsCountLine"
                visible: vm.friendCount > 0
                y: 24 * Rpx.unit
                anchors.horizontalCenter: parent.horizontalCenter
                text: vm.countText
                font.pixelSize: 24 * Rpx.unit
                color: "#999999"
            }
        }
    }

    ContactIndexBar {
        id: indexBar
        anchors.right: parent.right
        anchors.rightMargin: 6 * Rpx.unit
        y: 140 * Rpx.unit
        height: Math.max(0, parent.height - 280 * Rpx.unit)
        letters: vm.letters
        onTopRequested: topAnimation.restart()
        onJumpRequested: letter => {
            const row = vm.rowOfLetter(letter)
            if (row < 0)
                return
            // Where the letter's header (part of its first row) reaches
            // the top, as far as the list can scroll.
            const before = list.contentY
            list.positionViewAtIndex(row, ListView.Beginning)
            const target = list.contentY
            list.contentY = before
            jumpAnimation.to = Math.max(list.originY, target)
            jumpAnimation.restart()
        }
    }
    NumberAnimation {
        id: jumpAnimation
        target: list
        property: "contentY"
        duration: 80
    }
    NumberAnimation {
        id: topAnimation
        target: list
        property: "contentY"
        to: list.originY
        duration: 150
        easing.type: Easing.OutCubic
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
