import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// The group management sheet over a working copy of the group's settings:
// four switches and the speaking mode. Cancel closes without a result, save
// closes with true; nothing is sent while the user changes things.
Column {
    id: root
    objectName: "groupManageSheet"

    property var sheet
    property var draft
    property var tr: function (key) { return key }

    width: parent ? parent.width : 0
    bottomPadding: 20 * Rpx.unit

    Item {
        width: parent.width
        height: 100 * Rpx.unit
        PlainText {
            objectName: "groupManageCancel"
            x: 30 * Rpx.unit
            anchors.verticalCenter: parent.verticalCenter
            text: root.tr("common.cancel")
            color: "#666666"
            font.pixelSize: 30 * Rpx.unit
            MouseArea {
                anchors.fill: parent
                anchors.margins: -12
                onClicked: if (root.sheet) root.sheet.close(undefined)
            }
        }
        PlainText {
            anchors.centerIn: parent
            text: root.tr("group.management")
            color: "#1A1A1A"
            font.pixelSize: 32 * Rpx.unit
            font.bold: true
        }
        PlainText {
            objectName: "groupManageSave"
            anchors.right: parent.right
            anchors.rightMargin: 30 * Rpx.unit
            anchors.verticalCenter: parent.verticalCenter
            text: root.tr("common.save")
            color: "#1677FF"
            font.pixelSize: 30 * Rpx.unit
            MouseArea {
                anchors.fill: parent
                anchors.margins: -12
                onClicked: if (root.sheet) root.sheet.close(true)
            }
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 0.5
            color: AppTheme.light.hairline
        }
    }

    Repeater {
        model: root.draft ? root.draft.switchKeys() : []
        delegate: Rectangle {
            id: switchRow
            required property string modelData
            objectName: "groupManageSwitch_" + modelData
            width: root.width
            height: 128 * Rpx.unit
            color: "white"
            readonly property bool on: root.draft !== null && root.draft.revision >= 0
                                       && root.draft.flag(modelData)
            Column {
                x: 30 * Rpx.unit
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - x - toggle.width - 60 * Rpx.unit
                spacing: 6 * Rpx.unit
                PlainText {
                    width: parent.width
                    elide: Text.ElideRight
                    text: root.tr(root.draft.titleKey(switchRow.modelData))
                    color: "#1A1A1A"
                    font.pixelSize: 30 * Rpx.unit
                }
                PlainText {
                    width: parent.width
                    wrapMode: Text.WordWrap
                    text: root.tr(root.draft.subtitleKey(switchRow.modelData))
                    color: "#999999"
                    font.pixelSize: 24 * Rpx.unit
                }
            }
            Switch {
                id: toggle
                anchors.right: parent.right
                anchors.rightMargin: 24 * Rpx.unit
                anchors.verticalCenter: parent.verticalCenter
                checkable: false
                checked: switchRow.on
                padding: 0
                onClicked: root.draft.setFlag(switchRow.modelData, !switchRow.on)
            }
        }
    }

    Rectangle {
        width: parent.width
        height: 0.5
        color: AppTheme.light.hairline
    }
    PlainText {
        x: 30 * Rpx.unit
        height: 80 * Rpx.unit
        verticalAlignment: Text.AlignVCenter
        text: root.tr("group.noSpeak")
        color: "#999999"
        font.pixelSize: 26 * Rpx.unit
    }
    Repeater {
        model: [0, 1, 2]
        delegate: Rectangle {
            id: modeRow
            required property int modelData
            objectName: "groupManageMode_" + modelData
            width: root.width
            height: 96 * Rpx.unit
            color: modeArea.pressed ? "#F2F2F2" : "white"
            readonly property bool selected: root.draft !== null && root.draft.noSpeak === modelData
            PlainText {
                x: 30 * Rpx.unit
                anchors.verticalCenter: parent.verticalCenter
                text: root.tr(root.draft ? root.draft.noSpeakKey(modeRow.modelData) : "")
                color: "#1A1A1A"
                font.pixelSize: 30 * Rpx.unit
            }
            Rectangle {
                anchors.right: parent.right
                anchors.rightMargin: 30 * Rpx.unit
                anchors.verticalCenter: parent.verticalCenter
                width: 36 * Rpx.unit
                height: width
                radius: width / 2
                color: "transparent"
                border.width: modeRow.selected ? 10 * Rpx.unit : 2
                border.color: modeRow.selected ? "#1677FF" : "#CCCCCC"
            }
            MouseArea {
                id: modeArea
                anchors.fill: parent
                onClicked: if (root.draft) root.draft.noSpeak = modeRow.modelData
            }
        }
    }
}
