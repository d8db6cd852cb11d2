import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// The three-column desktop frame: the rail (avatar, the four tabs, the
// settings icon), the list column of the messages or contacts tab or the tab
// panel of the others, and the detail pane. The rail and list present a
// 420 px phone to their content, the panel and the pane a 500 px one.
DesktopFrameScope {
    id: frame
    objectName: "desktopFrame"

    property alias conversationId: frameState.conversationId
    property alias section: frameState.section
    property alias paneId: frameState.paneId
    property alias routed: frameState.routed
    property alias hasPane: frameState.hasPane
    readonly property alias frameModel: frameState
    // Where a routed page goes.
    readonly property alias paneSlot: routedPane

    readonly property string tabKey: frameState.currentKey
    readonly property bool listTab: tabKey === "message" || tabKey === "contacts"

    anchors.fill: parent

    DesktopFrameModel { id: frameState }
    HomeShellModel { id: shellModel }

    Rectangle {
        anchors.fill: parent
        color: "white"
    }

    // The rail.
    RpxScope {
        id: rail
        objectName: "desktopRail"
        width: 60
        height: parent.height
        referenceWidth: 420
        Rectangle {
            anchors.fill: parent
            color: "#EDEDED"
        }
        Column {
            y: 24
            width: parent.width
            spacing: 8
            Item {
                width: parent.width
                height: 56
                Item {
                    objectName: "desktopRailAvatar"
                    anchors.centerIn: parent
                    width: 36
                    height: 36
                    ContactAvatar {
                        objectName: "desktopRailAvatarPicture"
                        avatar: shellModel.avatarUrl
                        px: 36
                        cornerPx: 4
                        circleAvatar: shellModel.circleAvatar
                        // Seen against the rail's grey.
                        placeholderColor: "#D8D8D8"
                    }
                    HoverHighlight { anchors.fill: parent }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: frameState.openProfile()
                    }
                }
            }
            Repeater {
                model: shellModel.tabs
                delegate: Item {
                    objectName: "desktopRailTab_" + modelData.key
                    width: rail.width
                    height: 52
                    readonly property bool current: index === frame.frameModel.currentIndex
                    Image {
                        id: railIcon
                        anchors.centerIn: parent
                        source: parent.current ? modelData.activeIcon : modelData.icon
                        sourceSize: Qt.size(26, 26)
                    }
                    UnreadBadge {
                        objectName: "desktopRailBadge_" + modelData.key
                        // Inside the rail: the list column is drawn over
                        // whatever reaches past it ("99+" lost its "+").
                        x: Math.min(railIcon.x + railIcon.width - 6, rail.width - width - 2)
                        y: railIcon.y - 6
                        text: modelData.key === "message" ? shellModel.badgeText : ""
                    }
                    HoverHighlight { anchors.fill: parent }
                    RailToolTip {
                        objectName: "desktopRailTip_" + modelData.key
                        visible: tabHover.hovered
                        text: modelData.buttonText
                    }
                    HoverHandler { id: tabHover }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: frame.frameModel.chooseTab(index)
                    }
                }
            }
        }
        Item {
            objectName: "desktopRailMenu"
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 20
            width: parent.width
            height: 48
            Image {
                anchors.centerIn: parent
                source: "qrc:/assets/icons/menu.svg"
                sourceSize: Qt.size(24, 24)
            }
            HoverHighlight { anchors.fill: parent }
            RailToolTip {
                objectName: "desktopRailTip_menu"
                visible: menuHover.hovered
                text: TessaroAppState.i18n.revision >= 0 ? TessaroAppState.i18n.text("user.setting") : ""
            }
            HoverHandler { id: menuHover }
            MouseArea {
                anchors.fill: parent
                onClicked: frameState.openSettings()
            }
        }
    }
    Rectangle {
        id: railDivider
        x: rail.width
        width: 0.5
        height: parent.height
        color: AppTheme.light.hairline
    }

    // The list column (messages, contacts) or the tab panel (compass, mine).
    RpxScope {
        id: column
        objectName: frame.listTab ? "desktopListColumn" : "desktopTabPanel"
        x: railDivider.x + railDivider.width
        width: frame.listTab ? 300 : 500
        height: parent.height
        referenceWidth: frame.listTab ? 420 : 500

        Rectangle {
            id: listHeader
            visible: frame.listTab
            width: parent.width
            height: visible ? 60 : 0
            color: AppTheme.light.background
            Rectangle {
                objectName: "desktopListSearch"
                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.right: headerAdd.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                height: 30
                radius: 4
                color: "#E2E2E2"
                Row {
                    anchors.centerIn: parent
                    spacing: 6
                    Image {
                        anchors.verticalCenter: parent.verticalCenter
                        source: "qrc:/assets/icons/search.svg"
                        sourceSize: Qt.size(16, 16)
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: TessaroAppState.i18n.revision >= 0 ? TessaroAppState.i18n.text("common.search") : ""
                        color: AppTheme.light.hint
                        font.pixelSize: 13
                    }
                }
                HoverHighlight { anchors.fill: parent }
                MouseArea {
                    anchors.fill: parent
                    onClicked: Router.push(shellModel.searchLocation(frame.tabKey))
                }
            }
            ShellAddMenu {
                id: headerAdd
                shell: shellModel
                listKey: frame.tabKey
                iconSize: 24
                anchors.right: parent.right
                anchors.rightMargin: 6
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        Item {
            id: columnBody
            anchors.top: listHeader.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            TabPageLoader {
                objectName: "desktopTabPage_message"
                anchors.fill: parent
                shown: frame.tabKey === "message"
                visible: shown
                sourceComponent: ConversationListPage {
                    selectedId: frameState.conversationHighlight
                    selectable: !frameState.hasPane
                    onConversationPicked: id => frameState.selectConversation(id)
                }
            }
            TabPageLoader {
                id: contactsTab
                objectName: "desktopTabPage_contacts"
                anchors.fill: parent
                shown: frame.tabKey === "contacts"
                visible: shown
                page: "../contacts/ContactsPage.qml"
                pageProperties: ({
                    selectedId: Qt.binding(() => frameState.contactHighlight),
                    selectable: Qt.binding(() => !frameState.hasPane)
                })
                Connections {
                    target: contactsTab.item
                    function onContactPicked(id) { frameState.selectContact(id) }
                }
            }
            Loader {
                anchors.fill: parent
                active: !frame.listTab
                source: frame.tabKey === "compass" ? "../news/CompassPage.qml" : "../mine/MinePage.qml"
            }
        }
        Rectangle {
            anchors.right: parent.right
            width: 0.5
            height: parent.height
            color: AppTheme.light.hairline
        }
    }

    // The detail pane.
    RpxScope {
        id: pane
        objectName: "desktopDetailPane"
        x: column.x + column.width
        width: Math.max(0, frame.width - x)
        height: parent.height
        referenceWidth: 500

        // The overlays sit in the pane, beside the list and its search box.
        OverlayRegion { anchors.fill: parent }

        Loader {
            anchors.fill: parent
            active: !frame.hasPane
            sourceComponent: {
                if (frame.tabKey === "message")
                    return frameState.selectedConversationId !== "" ? embeddedChat : pickChat
                if (frame.tabKey === "contacts")
                    return frameState.selectedContactId !== "" ? embeddedContact : pickContact
                return emptyGrey
            }
        }
        Rectangle {
            id: routedPane
            objectName: "desktopPane"
            anchors.fill: parent
            visible: frame.hasPane
            color: "white"
            Rectangle {
                z: 1
                width: 0.5
                height: parent.height
                color: AppTheme.light.hairline
            }
        }
    }
    // The chat and contact pages (and everything they show) are read the
    // first time a pane shows one, not with the frame: most starts show no
    // chat, and their types are most of what the frame would load.
    Component {
        id: embeddedChat
        Loader {
            Component.onCompleted: setSource("../chat/ChatPage.qml", {
                conversationId: Qt.binding(() => frameState.selectedConversationId),
                embedded: true
            })
        }
    }
    Component {
        id: embeddedContact
        Loader {
            id: contactLoader
            Component.onCompleted: setSource("../people/UserDetailPage.qml", {
                userId: Qt.binding(() => frameState.selectedContactId),
                groupId: "",
                embedded: true
            })
            Connections {
                target: contactLoader.item
                function onCloseRequested() { frameState.closeContact() }
            }
        }
    }
    Component {
        id: pickChat
        EmptyPane {
            objectName: "desktopPickChat"
            icon: "qrc:/assets/icons/chat.svg"
            textKey: "desktop.pickChat"
        }
    }
    Component {
        id: pickContact
        EmptyPane {
            objectName: "desktopPickContact"
            icon: "qrc:/assets/icons/person.svg"
            textKey: "desktop.pickContact"
        }
    }
    Component {
        id: emptyGrey
        EmptyPane { objectName: "desktopEmptyPane" }
    }
}
