import QtQuick
import Tessaro

// The actions on one member: the header, then what the viewer may do.
// Each row closes the sheet with its code; cancel closes with nothing.
Column {
    id: root
    objectName: "memberActionSheet"
    property var sheet
    property var member: ({})
    property var tr: function (key) { return key }

    width: parent ? parent.width : 0

    Item {
        width: parent.width
        height: 120 * Rpx.unit
        Row {
            anchors.centerIn: parent
            spacing: 16 * Rpx.unit
            ContactAvatar {
                anchors.verticalCenter: parent.verticalCenter
                avatar: root.member.avatar || ""
                circleAvatar: true
                size: 60
            }
            PlainText {
                objectName: "memberActionName"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, root.width - 300 * Rpx.unit)
                wrapMode: Text.NoWrap
                elide: Text.ElideRight
                text: root.member.name || ""
                color: "#1A1A1A"
                font.pixelSize: 30 * Rpx.unit
            }
            MemberTag {
                visible: root.member.role === 2
                anchors.verticalCenter: parent.verticalCenter
                text: root.tr("group.manage")
            }
        }
    }
    Rectangle { width: parent.width; height: 1; color: "#EEEEEE" }
    GroupSheetItem {
        objectName: "memberActionOwner"
        visible: root.member.owner === true
        label: root.tr("group.moveManage")
        labelColor: "#F37B1D"
        onTapped: root.sheet.close("owner")
    }
    GroupSheetItem {
        objectName: "memberActionManager"
        visible: root.member.manager === true
        label: root.tr(root.member.role === 2 ? "group.cancelManage" : "group.setManage")
        onTapped: root.sheet.close("manager")
    }
    GroupSheetItem {
        objectName: "memberActionMute"
        visible: root.member.mute === true
        label: root.tr("group.setNoSpeak")
        onTapped: root.sheet.close("nospeak")
    }
    GroupSheetItem {
        objectName: "memberActionRemove"
        label: root.tr("group.moveUser")
        onTapped: root.sheet.close("remove")
    }
    Rectangle { width: parent.width; height: 1; color: "#EEEEEE" }
    GroupSheetItem {
        objectName: "memberActionCancel"
        label: root.tr("common.cancel")
        labelColor: "#E54D42"
        onTapped: root.sheet.closeEmpty()
    }
}
