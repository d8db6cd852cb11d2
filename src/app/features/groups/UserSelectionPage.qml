import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// Creating a group: tick friends (filtered by a keyword), see the picked
// ones at the bottom, confirm once.
Rectangle {
    id: page
    objectName: "userSelectionPage"

    property var presetIds: []

    color: "#EDEDED"

    UserSelectionPageModel {
        id: vm
        presetIds: page.presetIds
    }
    readonly property alias pageModel: vm
    function t(key) { return vm.revision >= 0 ? vm.tr(key) : "" }

    AppTitleBar {
        id: bar
        title: page.t("user.createGroup")
        Item {
            anchors.right: parent.right
            anchors.rightMargin: 24 * Rpx.unit
            y: Rpx.statusBarHeight
            width: complete.implicitWidth
            height: Rpx.customBarHeight
            BusyIndicator {
                anchors.centerIn: parent
                visible: vm.busy
                running: visible
                width: 40 * Rpx.unit
                height: width
            }
            Button {
                id: complete
                objectName: "userSelectionComplete"
                visible: !vm.busy
                anchors.verticalCenter: parent.verticalCenter
                enabled: vm.pickedCount > 0
                onClicked: vm.submit()
                contentItem: Text {
                    text: page.t("common.complete")
                    color: "white"
                    font.pixelSize: 26 * Rpx.unit
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    implicitWidth: 120 * Rpx.unit
                    implicitHeight: 56 * Rpx.unit
                    radius: 8 * Rpx.unit
                    color: complete.enabled ? "#39B54A" : "#A8DDB0"
                }
            }
        }
    }

    Rectangle {
        id: searchRow
        anchors.top: bar.bottom
        width: parent.width
        height: 90 * Rpx.unit
        color: "white"
        PeopleSearchField {
            anchors.fill: parent
            fieldName: "userSelectionField"
            placeholder: page.t("common.keywords")
            onTextChanged: vm.keyword = text
        }
    }

    ListView {
        id: list
        objectName: "userSelectionList"
        anchors.top: searchRow.bottom
        anchors.topMargin: 16 * Rpx.unit
        anchors.bottom: bottomBar.visible ? bottomBar.top : parent.bottom
        width: parent.width
        clip: true
        model: vm.rows
        header: Item {
            width: list.width
            height: list.count === 0 ? 160 * Rpx.unit : 0
            Text {
                objectName: "userSelectionEmpty"
                visible: list.count === 0
                anchors.centerIn: parent
                text: vm.emptyText
                color: "#999999"
                font.pixelSize: 28 * Rpx.unit
            }
        }
        delegate: Rectangle {
            id: row
            required property int index
            required property string contactId
            required property string displayName
            required property string realName
            required property string avatar
            readonly property bool ticked: vm.picked.indexOf(row.contactId) >= 0
            objectName: "userSelectionRow_" + index
            width: list.width
            height: 110 * Rpx.unit
            color: rowTap.pressed ? "#ECECEC" : "white"
            MouseArea {
                id: rowTap
                anchors.fill: parent
                onClicked: vm.toggle(row.contactId)
            }
            ContactAvatar {
                id: rowAvatar
                x: 30 * Rpx.unit
                anchors.verticalCenter: parent.verticalCenter
                avatar: row.avatar
                circleAvatar: true
                size: 80
            }
            PlainText {
                anchors.left: rowAvatar.right
                anchors.leftMargin: 20 * Rpx.unit
                anchors.right: box.left
                anchors.rightMargin: 20 * Rpx.unit
                anchors.verticalCenter: parent.verticalCenter
                elide: Text.ElideRight
                text: row.displayName !== "" ? row.displayName : (row.realName !== "" ? row.realName : row.contactId)
                font.pixelSize: 30 * Rpx.unit
            }
            Rectangle {
                id: box
                objectName: "userSelectionTick"
                anchors.right: parent.right
                anchors.rightMargin: 30 * Rpx.unit
                anchors.verticalCenter: parent.verticalCenter
                width: 40 * Rpx.unit
                height: width
                radius: 6 * Rpx.unit
                color: row.ticked ? "#0389FB" : "white"
                border.color: row.ticked ? "#0389FB" : "#CCCCCC"
                border.width: 2 * Rpx.unit
                Text {
                    anchors.centerIn: parent
                    visible: row.ticked
                    text: "\u2713"
                    color: "white"
                    font.pixelSize: 28 * Rpx.unit
                }
            }
            Rectangle {
                anchors.bottom: parent.bottom
                x: 130 * Rpx.unit
                width: parent.width - x
                height: 0.5
                color: "#EEEEEE"
            }
        }
    }

    Rectangle {
        id: bottomBar
        objectName: "userSelectionBar"
        visible: vm.pickedCount > 0
        anchors.bottom: parent.bottom
        width: parent.width
        height: 110 * Rpx.unit
        color: "white"
        Rectangle { width: parent.width; height: 1; color: "#E5E5E5" }
        ListView {
            id: picks
            x: 20 * Rpx.unit
            anchors.right: countLabel.left
            anchors.rightMargin: 20 * Rpx.unit
            height: parent.height
            orientation: ListView.Horizontal
            spacing: 10 * Rpx.unit
            clip: true
            model: vm.pickedFriends
            delegate: Item {
                required property var modelData
                width: 80 * Rpx.unit
                height: picks.height
                ContactAvatar {
                    anchors.centerIn: parent
                    avatar: parent.modelData.avatar
                    circleAvatar: true
                    size: 70
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: vm.toggle(parent.modelData.id)
                }
            }
        }
        Text {
            id: countLabel
            objectName: "userSelectionCount"
            anchors.right: parent.right
            anchors.rightMargin: 30 * Rpx.unit
            anchors.verticalCenter: parent.verticalCenter
            text: vm.countText
            color: "#666666"
            font.pixelSize: 26 * Rpx.unit
        }
    }
}
