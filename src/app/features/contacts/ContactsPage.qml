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
        // Entry rows and friends in one model: rows that arrive above the
        // others keep the list at its top, and each friend draws its own
        // section's header.
        model: vm.rows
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

        header: Item {
            width: list.width
            height: list.refreshing ? 80 * Rpx.unit : 0
            BusyIndicator {
                visible: list.refreshing
                running: visible
                anchors.centerIn: parent
                width: 60 * Rpx.unit
                height: width
            }
        }

        delegate: Item {
            id: row
            required property string kind
            required property string rowKey
            required property string label
            required property string icon
            required property string tileColor
            required property string badge
            required property string displayName
            required property string realName
            required property string avatar
            required property int isOnline
            required property string letter
            required property bool opensSection
            readonly property bool entry: kind === "entry"

            width: list.width
            height: entry ? entryRow.height
                          : (sectionHeader.visible ? sectionHeader.height : 0) + friendRow.height

            Rectangle {
                id: entryRow
                objectName: row.entry ? "contactsEntry_" + row.rowKey : ""
                visible: row.entry
                width: parent.width
                height: 96 * Rpx.unit
                color: page.selectedId === row.rowKey ? "#EDEDED" : "white"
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
                    color: row.entry ? row.tileColor : "transparent"
                    Image {
                        anchors.centerIn: parent
                        width: 48 * Rpx.unit
                        height: width
                        sourceSize: Qt.size(width, height)
                        source: row.entry ? row.icon : ""
                    }
                }
                Text {
                    anchors.left: tileIcon.right
                    anchors.leftMargin: 24 * Rpx.unit
                    anchors.right: entryBadge.left
                    anchors.rightMargin: 16 * Rpx.unit
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.label
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 34 * Rpx.unit
                    color: "#1A1A1A"
                }
                Rectangle {
                    id: entryBadge
                    objectName: "contactsEntryBadge"
                    visible: row.badge !== ""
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
                        text: row.badge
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
                    enabled: row.entry
                    onClicked: vm.openEntry(row.rowKey)
                }
            }

            Rectangle {
                id: sectionHeader
                objectName: visible ? "contactsSection_" + row.letter : ""
                visible: !row.entry && row.opensSection
                width: parent.width
                height: 58 * Rpx.unit
                color: "#EDEDED"
                Text {
                    objectName: "contactsSectionLetter"
                    x: 30 * Rpx.unit
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.letter
                    textFormat: Text.PlainText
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

            Rectangle {
                id: friendRow
                objectName: row.entry ? "" : "contactsFriend_" + row.rowKey
                visible: !row.entry
                y: sectionHeader.visible ? sectionHeader.height : 0
                width: parent.width
                height: 96 * Rpx.unit
                color: page.selectedId !== "" && page.selectedId === row.rowKey ? "#EDEDED" : "white"
                HoverHighlight {
                    anchors.fill: parent
                    highlightEnabled: DesktopFlags.desktopFeatures
                }
                ContactAvatar {
                    id: friendAvatar
                    x: 30 * Rpx.unit
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.verticalCenterOffset: 3 * Rpx.unit
                    avatar: row.entry ? "" : row.avatar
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
                                                 : (row.realName !== "" ? row.realName : row.rowKey)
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
                    enabled: !row.entry
                    onClicked: page.openFriend(row.rowKey)
                }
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
            // Where the letter's header (drawn with its first row) reaches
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
