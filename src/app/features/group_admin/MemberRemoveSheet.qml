import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// Ending a tie with someone (removing a member from a group, deleting a
// friend): a warning, the blacklist switch (off at every opening), cancel
// (nothing) and OK (the switch's position).
Column {
    id: root
    objectName: "memberRemoveSheet"
    property var sheet
    property var tr: function (key) { return key }
    // The warning's translation key.
    property string messageKey: "group.removeUserTips"

    width: parent ? parent.width : 0
    topPadding: 40 * Rpx.unit
    bottomPadding: 40 * Rpx.unit
    spacing: 30 * Rpx.unit

    Rectangle {
        anchors.horizontalCenter: parent.horizontalCenter
        width: 64 * Rpx.unit
        height: width
        radius: width / 2
        color: "transparent"
        border.color: "#F37B1D"
        border.width: 3 * Rpx.unit
        Text {
            anchors.centerIn: parent
            text: "!"
            font.bold: true
            font.pixelSize: 38 * Rpx.unit
            color: "#F37B1D"
        }
    }
    Text {
        objectName: "memberRemoveMessage"
        width: parent.width - 80 * Rpx.unit
        anchors.horizontalCenter: parent.horizontalCenter
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: root.tr(root.messageKey)
        font.pixelSize: 30 * Rpx.unit
        color: "#333333"
    }
    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 20 * Rpx.unit
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.tr("common.joinBlackList")
            font.pixelSize: 28 * Rpx.unit
            color: "#666666"
        }
        Switch {
            id: blacklist
            objectName: "memberRemoveBlacklist"
            anchors.verticalCenter: parent.verticalCenter
            checked: false
        }
    }
    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 60 * Rpx.unit
        Repeater {
            model: [{ name: "memberRemoveCancel", key: "common.cancel", ok: false },
                    { name: "memberRemoveOk", key: "common.ok", ok: true }]
            Rectangle {
                required property var modelData
                objectName: modelData.name
                width: 180 * Rpx.unit
                height: 68 * Rpx.unit
                radius: 8 * Rpx.unit
                color: modelData.ok ? "#39B54A" : "#F2F2F2"
                border.color: modelData.ok ? "#39B54A" : "#DDDDDD"
                Text {
                    anchors.centerIn: parent
                    text: root.tr(modelData.key)
                    color: modelData.ok ? "white" : "#333333"
                    font.pixelSize: 28 * Rpx.unit
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: modelData.ok ? root.sheet.close(blacklist.checked)
                                            : root.sheet.closeEmpty()
                }
            }
        }
    }
}
