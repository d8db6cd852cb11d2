import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// How long a member is muted: four presets, or a number of days; while the
// member is muted, lifting the mute too. Closes with {preset}, {days} or
// {lift: true}; cancel closes with nothing.
Flickable {
    id: sheetRoot
    objectName: "noSpeakSheet"
    property var sheet
    property int days: 0
    property bool muted: false
    property var tr: function (key) { return key }

    // The current choice: preset 0 is a number of days.
    property int preset: 0
    property int count: days > 0 ? days : 1

    width: parent ? parent.width : 0
    implicitHeight: column.height
    contentHeight: column.height
    clip: true

    Column {
        id: column
        width: parent.width
        Repeater {
            model: [{ n: 1, key: "common.tenM" }, { n: 2, key: "common.oneHour" },
                    { n: 3, key: "common.threeHour" }, { n: 4, key: "common.oneDay" }]
            SheetRow {
                required property var modelData
                objectName: "noSpeakPreset_" + modelData.n
                label: sheetRoot.tr(modelData.key)
                checked: sheetRoot.preset === modelData.n
                onTapped: sheetRoot.preset = modelData.n
            }
        }
        SheetRow {
            objectName: "noSpeakCustom"
            label: sheetRoot.tr("common.diy")
            checked: sheetRoot.preset === 0
            onTapped: sheetRoot.preset = 0
        }
        Item {
            width: parent.width
            height: 100 * Rpx.unit
            Row {
                anchors.centerIn: parent
                spacing: 30 * Rpx.unit
                RoundButton {
                    objectName: "noSpeakMinus"
                    text: "\u2212"
                    onClicked: { sheetRoot.preset = 0; sheetRoot.count -= 1 }
                }
                Text {
                    objectName: "noSpeakCount"
                    anchors.verticalCenter: parent.verticalCenter
                    text: sheetRoot.count
                    font.pixelSize: 32 * Rpx.unit
                }
                RoundButton {
                    objectName: "noSpeakPlus"
                    text: "+"
                    onClicked: { sheetRoot.preset = 0; sheetRoot.count += 1 }
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: sheetRoot.tr("common.day")
                    color: "#999999"
                    font.pixelSize: 28 * Rpx.unit
                }
            }
        }
        Rectangle { width: parent.width; height: 1; color: "#EEEEEE" }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            height: 100 * Rpx.unit
            spacing: 40 * Rpx.unit
            Button {
                objectName: "noSpeakLift"
                visible: sheetRoot.muted
                anchors.verticalCenter: parent.verticalCenter
                flat: true
                contentItem: Text { text: sheetRoot.tr("group.cancelNoSpeak"); color: "#E54D42"; font.pixelSize: 28 * Rpx.unit }
                onClicked: sheetRoot.sheet.close({ lift: true })
            }
            Button {
                anchors.verticalCenter: parent.verticalCenter
                flat: true
                contentItem: Text { text: sheetRoot.tr("common.cancel"); color: "#333333"; font.pixelSize: 28 * Rpx.unit }
                onClicked: sheetRoot.sheet.closeEmpty()
            }
            Button {
                objectName: "noSpeakOk"
                anchors.verticalCenter: parent.verticalCenter
                flat: true
                contentItem: Text { text: sheetRoot.tr("common.ok"); color: "#0389FB"; font.pixelSize: 28 * Rpx.unit }
                onClicked: sheetRoot.sheet.close(sheetRoot.preset > 0 ? { preset: sheetRoot.preset }
                                                                      : { days: sheetRoot.count })
            }
        }
    }
}
