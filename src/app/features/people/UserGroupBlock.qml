import QtQuick
import Tessaro

// The group part of a user's page for the group's owner and managers: the
// user's role, the mute, the manager switch for the owner, and removal.
Column {
    id: block
    objectName: "userGroupBlock"
    property var model

    function t(key) { return model.revision >= 0 ? model.tr(key) : "" }

    Item { width: 1; height: 20 * Rpx.unit }
    Rectangle {
        width: parent.width
        height: 80 * Rpx.unit
        color: "white"
        Rectangle {
            id: mark
            x: 30 * Rpx.unit
            anchors.verticalCenter: parent.verticalCenter
            width: 8 * Rpx.unit
            height: 32 * Rpx.unit
            color: "#39B54A"
        }
        PlainText {
            objectName: "userGroupName"
            anchors.left: mark.right
            anchors.leftMargin: 16 * Rpx.unit
            anchors.right: manageHint.left
            anchors.rightMargin: 16 * Rpx.unit
            anchors.verticalCenter: parent.verticalCenter
            elide: Text.ElideRight
            text: block.model.groupName
            font.pixelSize: 30 * Rpx.unit
            font.weight: Font.DemiBold
        }
        Text {
            id: manageHint
            anchors.right: parent.right
            anchors.rightMargin: 30 * Rpx.unit
            anchors.verticalCenter: parent.verticalCenter
            text: block.t("group.managementUser")
            font.pixelSize: 24 * Rpx.unit
            color: "#999999"
        }
    }
    GroupBlockRow {
        objectName: "userGroupRole"
        visible: block.model.roleLabel !== ""
        label: block.t("group.userRole")
        value: block.model.roleLabel
        valueColor: block.model.role === 1 ? "#E54D42" : block.model.role === 2 ? "#F37B1D" : "#999999"
    }
    GroupBlockRow {
        objectName: "userGroupMute"
        label: block.t("group.setNoSpeak")
        value: block.model.mutedLabel !== "" ? block.t("group.noSpeakTo") + "\uFF1A" + block.model.mutedLabel : ""
        valueColor: "#E54D42"
        chevron: true
        onTapped: block.model.muteGroupMember()
    }
    GroupBlockRow {
        objectName: "userGroupManager"
        visible: block.model.iOwnGroup
        label: block.model.isManager ? block.t("group.cancelManage") : block.t("group.setManage")
        chevron: true
        onTapped: block.model.toggleGroupManager()
    }
    GroupBlockRow {
        objectName: "userGroupRemove"
        label: block.t("group.removeUser")
        labelColor: "#E54D42"
        chevron: true
        onTapped: block.model.removeFromGroup()
    }
}
