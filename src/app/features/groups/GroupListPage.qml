import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// The stored groups under four tabs, or found by a keyword; a row opens the
// group's chat; pull down to refresh from the server.
Rectangle {
    id: page
    objectName: "groupListPage"
    color: "#EDEDED"

    GroupListPageModel { id: vm }
    readonly property alias pageModel: vm
    function t(key) { return vm.revision >= 0 ? vm.tr(key) : "" }

    AppTitleBar {
        id: bar
        title: page.t("group.groupList")
        Item {
            objectName: "groupListSearchToggle"
            anchors.right: parent.right
            anchors.rightMargin: 16 * Rpx.unit
            y: Rpx.statusBarHeight
            width: 80 * Rpx.unit
            height: Rpx.customBarHeight
            Image {
                anchors.centerIn: parent
                width: 40 * Rpx.unit
                height: width
                sourceSize: Qt.size(width, height)
                source: vm.searchMode ? "qrc:/assets/icons/close-grey.svg" : "qrc:/assets/icons/search.svg"
            }
            ToolTip.visible: toggleHover.hovered
            ToolTip.text: page.t("common.search")
            HoverHandler { id: toggleHover }
            MouseArea {
                anchors.fill: parent
                onClicked: {
                    if (vm.searchMode)
                        field.text = ""
                    vm.toggleSearch()
                }
            }
        }
    }

    Rectangle {
        id: header
        anchors.top: bar.bottom
        width: parent.width
        height: 80 * Rpx.unit
        color: "white"
        Row {
            visible: !vm.searchMode
            anchors.centerIn: parent
            Repeater {
                model: ["common.all", "group.iCreated", "group.iManaged", "group.iJoined"]
                delegate: Item {
                    required property int index
                    required property string modelData
                    objectName: "groupListTab_" + index
                    readonly property bool current: vm.tab === index
                    width: label.implicitWidth + 48 * Rpx.unit
                    height: header.height
                    Text {
                        id: label
                        anchors.centerIn: parent
                        text: page.t(parent.modelData)
                        font.pixelSize: 28 * Rpx.unit
                        color: parent.current ? "#0389FB" : "#666666"
                    }
                    Rectangle {
                        anchors.bottom: parent.bottom
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: label.implicitWidth
                        height: 4 * Rpx.unit
                        color: parent.current ? "#0389FB" : "transparent"
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: vm.tab = parent.index
                    }
                }
            }
        }
        PeopleSearchField {
            id: field
            visible: vm.searchMode
            anchors.fill: parent
            fieldName: "groupListField"
            placeholder: page.t("common.keywords")
            buttonText: page.t("common.search")
            onAccepted: text => vm.applySearch(text)
            onEdited: text => vm.fieldEdited(text)
            onSearchPressed: text => vm.applySearch(text)
            onVisibleChanged: if (visible) focusField()
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: "#EEEEEE"
        }
    }

    ListView {
        id: list
        objectName: "groupList"
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        model: vm.rows
        boundsBehavior: Flickable.DragOverBounds
        onDragEnded: {
            if (-(contentY - originY) > 120 * Rpx.unit)
                vm.pullRefresh()
        }
        header: Item {
            width: list.width
            height: (vm.refreshing ? 60 * Rpx.unit : 0) + (list.count === 0 ? empty.height + 80 * Rpx.unit : 0)
            BusyIndicator {
                visible: vm.refreshing
                running: visible
                anchors.horizontalCenter: parent.horizontalCenter
                height: 60 * Rpx.unit
                width: height
            }
            ContactsEmpty {
                id: empty
                objectName: "groupListEmpty"
                visible: list.count === 0
                y: (vm.refreshing ? 60 * Rpx.unit : 0) + 80 * Rpx.unit
                anchors.horizontalCenter: parent.horizontalCenter
                text: page.t("common.none")
            }
        }
        delegate: Rectangle {
            id: row
            required property int index
            required property string contactId
            required property string displayName
            required property string realName
            required property string avatar
            required property string ownerId
            objectName: "groupListRow_" + index
            width: list.width
            height: 110 * Rpx.unit
            color: rowTap.pressed ? "#ECECEC" : "white"
            MouseArea {
                id: rowTap
                anchors.fill: parent
                onClicked: vm.openChat(row.index)
            }
            ContactAvatar {
                id: rowAvatar
                x: 30 * Rpx.unit
                anchors.verticalCenter: parent.verticalCenter
                avatar: row.avatar
                circleAvatar: vm.circleAvatar
                icon: "qrc:/assets/icons/group-fill.svg"
                size: 90
            }
            PlainText {
                anchors.left: rowAvatar.right
                anchors.leftMargin: 20 * Rpx.unit
                anchors.right: ownerMark.left
                anchors.rightMargin: 20 * Rpx.unit
                anchors.verticalCenter: parent.verticalCenter
                elide: Text.ElideRight
                text: row.displayName !== "" ? row.displayName : (row.realName !== "" ? row.realName : row.contactId)
                font.pixelSize: 30 * Rpx.unit
            }
            Image {
                id: ownerMark
                objectName: "groupListOwner"
                visible: row.ownerId !== "" && row.ownerId === vm.myId
                anchors.right: parent.right
                anchors.rightMargin: 30 * Rpx.unit
                anchors.verticalCenter: parent.verticalCenter
                width: 36 * Rpx.unit
                height: width
                sourceSize: Qt.size(width, height)
                source: "qrc:/assets/icons/person.svg"
                ToolTip.visible: ownerHover.hovered
                ToolTip.text: page.t("group.owner")
                HoverHandler { id: ownerHover }
            }
            Rectangle {
                anchors.bottom: parent.bottom
                x: 140 * Rpx.unit
                width: parent.width - x
                height: 0.5
                color: "#EEEEEE"
            }
        }
    }

    Connections {
        target: page.Window.window
        function onFrameSwapped() { vm.firstFrameShown() }
    }
}
