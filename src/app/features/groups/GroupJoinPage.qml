import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// A group reached through its code: picture, name and size, and the button
// that joins it or opens its chat.
Rectangle {
    id: page
    objectName: "groupJoinPage"

    property string groupId
    property var joinInfo

    color: "white"

    GroupJoinPageModel {
        id: vm
        groupId: page.groupId
        joinInfo: page.joinInfo
    }
    readonly property alias pageModel: vm
    function t(key) { return vm.revision >= 0 ? vm.tr(key) : "" }

    AppTitleBar {
        id: bar
        title: page.t("group.meessage")
    }

    BusyIndicator {
        anchors.centerIn: parent
        visible: vm.loading
        running: visible
    }

    Column {
        objectName: "groupJoinError"
        visible: !vm.loading && !vm.hasInfo
        anchors.centerIn: parent
        width: parent.width
        spacing: 20 * Rpx.unit
        PlainText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: vm.errorText !== "" ? vm.errorText : page.t("common.noData")
            font.pixelSize: 28 * Rpx.unit
            color: "#999999"
        }
        Button {
            objectName: "groupJoinRetry"
            anchors.horizontalCenter: parent.horizontalCenter
            text: page.t("common.retry")
            onClicked: vm.reload()
        }
    }

    Column {
        visible: !vm.loading && vm.hasInfo
        anchors.top: bar.bottom
        anchors.topMargin: 100 * Rpx.unit
        width: parent.width
        spacing: 20 * Rpx.unit
        ContactAvatar {
            anchors.horizontalCenter: parent.horizontalCenter
            avatar: vm.avatar
            icon: "qrc:/assets/icons/group-fill.svg"
            size: 240
            radius: 24
        }
        PlainText {
            objectName: "groupJoinTitle"
            width: parent.width - 120 * Rpx.unit
            anchors.horizontalCenter: parent.horizontalCenter
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: vm.title
            font.pixelSize: 34 * Rpx.unit
            font.weight: Font.DemiBold
        }
        Item { width: 1; height: 40 * Rpx.unit }
        Button {
            id: joinButton
            objectName: "groupJoinButton"
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width - 120 * Rpx.unit
            height: 90 * Rpx.unit
            enabled: !vm.joining
            onClicked: vm.press()
            contentItem: Item {
                BusyIndicator {
                    anchors.centerIn: parent
                    visible: vm.joining
                    running: visible
                    width: 34 * Rpx.unit
                    height: width
                }
                Text {
                    anchors.centerIn: parent
                    visible: !vm.joining
                    text: vm.joined ? page.t("group.goto") : page.t("group.join")
                    color: "white"
                    font.pixelSize: 30 * Rpx.unit
                }
            }
            background: Rectangle {
                radius: 8 * Rpx.unit
                color: joinButton.enabled ? "#39B54A" : "#8BD494"
            }
        }
    }

    Connections {
        target: page.Window.window
        function onFrameSwapped() { vm.firstFrameShown() }
    }
}
