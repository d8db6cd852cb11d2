import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// Picks friends to add to a group; current members are never offered.
Rectangle {
    id: page
    objectName: "groupMemberPickerPage"

    property string groupId
    property var requester: null

    color: "#EDEDED"

    GroupMemberPickerModel {
        id: vm
        groupId: page.groupId
        requester: page.requester
        keyword: field.text
    }
    readonly property alias pageModel: vm

    function t(key) { return vm.revision >= 0 ? vm.tr(key) : key }

    AppTitleBar {
        id: bar
        title: page.t("group.addUser")
        PlainText {
            objectName: "pickerComplete"
            anchors.right: parent.right
            anchors.rightMargin: 30 * Rpx.unit
            y: Rpx.statusBarHeight + (Rpx.customBarHeight - height) / 2
            text: page.t("common.complete")
            color: vm.selectedCount > 0 ? "#1677FF" : "#BBBBBB"
            font.pixelSize: 30 * Rpx.unit
            MouseArea {
                anchors.fill: parent
                anchors.margins: -12
                enabled: vm.selectedCount > 0
                onClicked: vm.submit()
            }
        }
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
            objectName: "pickerSearch"
            anchors.left: searchIcon.right
            anchors.leftMargin: 12 * Rpx.unit
            anchors.right: checked.visible ? checked.left : parent.right
            anchors.rightMargin: 20 * Rpx.unit
            anchors.verticalCenter: parent.verticalCenter
            font.pixelSize: 28 * Rpx.unit
            placeholderText: page.t("common.keywords")
            placeholderTextColor: "#999999"
            background: Item {}
        }
        PlainText {
            id: checked
            objectName: "pickerChecked"
            visible: vm.selectedCount > 0
            anchors.right: parent.right
            anchors.rightMargin: 30 * Rpx.unit
            anchors.verticalCenter: parent.verticalCenter
            text: page.t("common.checked") + " " + vm.selectedCount
            color: "#1677FF"
            font.pixelSize: 26 * Rpx.unit
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 0.5
            color: AppTheme.light.hairline
        }
    }

    BusyIndicator {
        visible: vm.loading
        running: visible
        anchors.centerIn: parent
    }
    ContactsEmpty {
        visible: !vm.loading && vm.candidates.count === 0
        anchors.centerIn: parent
        text: page.t("common.none")
    }
    ListView {
        objectName: "pickerList"
        visible: !vm.loading && vm.candidates.count > 0
        anchors.top: searchRow.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        model: vm.candidates
        delegate: Rectangle {
            id: row
            required property string contactId
            required property string displayName
            required property string realName
            required property string avatar
            readonly property bool picked: vm.selectedCount >= 0 && vm.isSelected(contactId)
            objectName: "pickerRow_" + contactId
            width: ListView.view.width
            height: 110 * Rpx.unit
            color: rowArea.pressed ? "#F2F2F2" : "white"
            ContactAvatar {
                id: face
                x: 30 * Rpx.unit
                anchors.verticalCenter: parent.verticalCenter
                avatar: row.avatar
                circleAvatar: true
                size: 80
            }
            PlainText {
                anchors.left: face.right
                anchors.leftMargin: 20 * Rpx.unit
                anchors.right: box.left
                anchors.rightMargin: 20 * Rpx.unit
                anchors.verticalCenter: parent.verticalCenter
                wrapMode: Text.NoWrap
                elide: Text.ElideRight
                text: row.displayName !== "" ? row.displayName
                      : row.realName !== "" ? row.realName : row.contactId
                color: "#1A1A1A"
                font.pixelSize: 30 * Rpx.unit
            }
            Rectangle {
                id: box
                anchors.right: parent.right
                anchors.rightMargin: 30 * Rpx.unit
                anchors.verticalCenter: parent.verticalCenter
                width: 40 * Rpx.unit
                height: width
                radius: 6 * Rpx.unit
                color: row.picked ? "#1677FF" : "white"
                border.width: row.picked ? 0 : 2
                border.color: "#BBBBBB"
                Text {
                    visible: row.picked
                    anchors.centerIn: parent
                    text: "\u2713"
                    color: "white"
                    font.pixelSize: 28 * Rpx.unit
                }
            }
            Rectangle {
                anchors.bottom: parent.bottom
                x: 30 * Rpx.unit
                width: parent.width - x
                height: 0.5
                color: AppTheme.light.hairline
            }
            MouseArea {
                id: rowArea
                anchors.fill: parent
                onClicked: vm.toggle(row.contactId)
            }
        }
    }
}
