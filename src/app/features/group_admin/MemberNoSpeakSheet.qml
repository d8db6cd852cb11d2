import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// How long a member is muted: four presets or a number of days, and while
// the member is muted the lift. The choice lives in the page's state; the
// sheet closes with "ok" or "lift", cancel with nothing.
Flickable {
    id: root
    objectName: "memberNoSpeakSheet"
    property var sheet
    property var choice: null
    property var tr: function (key) { return key }

    readonly property int preset: choice ? choice.preset : 0

    width: parent ? parent.width : 0
    implicitHeight: column.height
    contentHeight: column.height
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    Column {
        id: column
        width: parent.width
        Repeater {
            model: [{ n: 1, key: "common.tenM" }, { n: 2, key: "common.oneHour" },
                    { n: 3, key: "common.threeHour" }, { n: 4, key: "common.oneDay" }]
            GroupSheetItem {
                required property var modelData
                objectName: "memberNoSpeakPreset" + modelData.n
                label: root.tr(modelData.key)
                trailing: root.preset === modelData.n ? "\u2713" : ""
                onTapped: root.choice.choosePreset(modelData.n)
            }
        }
        GroupSheetItem {
            objectName: "memberNoSpeakCustom"
            label: root.tr("common.diy")
            trailing: root.preset === 0 ? "\u2713" : ""
            onTapped: root.choice.chooseCustom()
        }
        Item {
            width: parent.width
            height: 110 * Rpx.unit
            Row {
                anchors.centerIn: parent
                spacing: 30 * Rpx.unit
                CircleSign {
                    objectName: "memberNoSpeakMinus"
                    sign: "\u2212"
                    onTapped: root.choice.step(-1)
                }
                Text {
                    objectName: "memberNoSpeakDays"
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.choice ? root.choice.days : ""
                    color: "#1A1A1A"
                    font.pixelSize: 34 * Rpx.unit
                }
                CircleSign {
                    objectName: "memberNoSpeakPlus"
                    sign: "+"
                    onTapped: root.choice.step(1)
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.tr("common.day")
                    color: "#999999"
                    font.pixelSize: 28 * Rpx.unit
                }
            }
        }
        Rectangle { width: parent.width; height: 1; color: "#EEEEEE" }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            height: 100 * Rpx.unit
            spacing: 50 * Rpx.unit
            SheetTextButton {
                objectName: "memberNoSpeakLift"
                visible: root.choice ? root.choice.muted : false
                text: root.tr("group.cancelNoSpeak")
                tone: "#E54D42"
                onTapped: root.sheet.close("lift")
            }
            SheetTextButton {
                objectName: "memberNoSpeakCancel"
                text: root.tr("common.cancel")
                onTapped: root.sheet.closeEmpty()
            }
            SheetTextButton {
                objectName: "memberNoSpeakOk"
                text: root.tr("common.ok")
                tone: "#1677FF"
                onTapped: root.sheet.close("ok")
            }
        }
    }

    component CircleSign: Rectangle {
        id: sign
        property string sign
        signal tapped()
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        width: 52 * Rpx.unit
        height: width
        radius: width / 2
        color: signTap.pressed ? "#F2F2F2" : "white"
        border.color: "#999999"
        border.width: 1.5
        Text {
            anchors.centerIn: parent
            text: sign.sign
            color: "#666666"
            font.pixelSize: 34 * Rpx.unit
        }
        MouseArea {
            id: signTap
            anchors.fill: parent
            anchors.margins: -8
            onClicked: sign.tapped()
        }
    }
    component SheetTextButton: Text {
        id: button
        property color tone: "#333333"
        signal tapped()
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        color: tone
        font.pixelSize: 30 * Rpx.unit
        MouseArea {
            anchors.fill: parent
            anchors.margins: -16
            onClicked: button.tapped()
        }
    }
}
