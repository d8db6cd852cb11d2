import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// What the user knows of a friend: remark (tap to set or clear), motto,
// gender. However the page is left, its model hands the opener whether a
// remark was saved.
Rectangle {
    id: page
    objectName: "friendDataPage"

    property string userId

    color: "#EDEDED"

    FriendDataPageModel {
        id: vm
        userId: page.userId
        view: page
    }
    readonly property alias pageModel: vm

    function t(key) { return vm.revision >= 0 ? vm.tr(key) : "" }

    AppTitleBar {
        id: bar
        title: page.t("user.friendData")
    }

    BusyIndicator {
        anchors.centerIn: parent
        visible: vm.loading
        running: visible
    }

    Column {
        objectName: "friendDataEmpty"
        visible: !vm.loading && !vm.shown
        anchors.top: bar.bottom
        anchors.topMargin: 120 * Rpx.unit
        width: parent.width
        spacing: 24 * Rpx.unit
        ContactsEmpty {
            anchors.horizontalCenter: parent.horizontalCenter
            text: vm.errorText !== "" ? vm.errorText : page.t("common.noData")
        }
        Button {
            objectName: "friendDataRetry"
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
        visible: vm.shown
        anchors.top: bar.bottom
        anchors.topMargin: 20 * Rpx.unit
        anchors.bottom: parent.bottom
        width: parent.width
        contentHeight: rows.height + 40 * Rpx.unit
        clip: true
        MineList {
            id: rows
            width: parent.width
            MineListItem {
                objectName: "friendDataRemark"
                title: page.t("user.remarkName")
                value: vm.remark
                tappable: true
                showArrow: true
                onTapped: vm.setNickname()
            }
            MineListItem {
                objectName: "friendDataMotto"
                title: page.t("user.motto")
                value: vm.motto
            }
            MineListItem {
                objectName: "friendDataGender"
                title: page.t("user.gender")
                value: vm.gender
            }
        }
    }

    Connections {
        target: page.Window.window
        function onFrameSwapped() { vm.firstFrameShown() }
    }
}
