import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// The screen share picker's content: the title, one row per screen or
// window with its thumbnail (asked for when the row is first built), and the
// sound switch. A row closes the sheet with its source id.
Column {
    id: sheetRoot
    objectName: "screenSharePicker"
    property var sheet
    property ScreenSharePickerModel picker

    width: parent ? parent.width : 0

    Text {
        width: parent.width
        leftPadding: 16
        topPadding: 14
        bottomPadding: 8
        text: sheetRoot.picker ? sheetRoot.picker.title : ""
        textFormat: Text.PlainText
        color: "#1F1F1F"
        font.pixelSize: 16
        font.weight: Font.DemiBold
    }
    ListView {
        id: list
        objectName: "screenSharePickerList"
        width: parent.width
        readonly property real rowHeight: 66
        // At most 60 % of the window's height; the sheet itself is only as
        // tall as its content, so it cannot be the measure.
        height: Math.min(count * rowHeight,
                         Math.max(rowHeight, (sheetRoot.Window.height > 0 ? sheetRoot.Window.height : 600) * 0.6))
        clip: true
        model: sheetRoot.picker
        delegate: Item {
            objectName: "screenShareRow_" + index
            width: list.width
            height: list.rowHeight
            property string rowLabel: model.label
            Component.onCompleted: sheetRoot.picker.showRow(index)
            Rectangle {
                id: thumbBox
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                width: 96
                height: 54
                radius: 4
                color: "#F0F0F0"
                CallIcon {
                    anchors.centerIn: parent
                    width: 20
                    height: 20
                    visible: !model.hasThumbnail
                    name: "window"
                    color: "#9A9A9A"
                }
                CallPicture {
                    objectName: "screenShareThumbnail"
                    anchors.fill: parent
                    visible: model.hasThumbnail
                    image: model.thumbnail
                    radius: 4
                }
            }
            Text {
                anchors.left: thumbBox.right
                anchors.leftMargin: 12
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                text: model.label
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: "#1F1F1F"
                font.pixelSize: 14
            }
            MouseArea {
                anchors.fill: parent
                onClicked: sheetRoot.sheet.close(sheetRoot.picker.sourceIdAt(index))
            }
        }
    }
    Item {
        objectName: "screenShareAudioRow"
        visible: sheetRoot.picker && sheetRoot.picker.allowAudio
        width: parent.width
        height: visible ? 60 : 0
        Column {
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.right: audioSwitch.left
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                width: parent.width
                text: sheetRoot.picker ? sheetRoot.picker.audioTitle : ""
                textFormat: Text.PlainText
                color: "#1F1F1F"
                font.pixelSize: 14
            }
            Text {
                width: parent.width
                text: sheetRoot.picker ? sheetRoot.picker.audioHint : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: "#999999"
                font.pixelSize: 12
            }
        }
        Switch {
            id: audioSwitch
            objectName: "screenShareAudioSwitch"
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            checked: sheetRoot.picker ? sheetRoot.picker.withAudio : false
            onToggled: sheetRoot.picker.withAudio = checked
        }
    }
    Item { width: 1; height: 6 }
}
