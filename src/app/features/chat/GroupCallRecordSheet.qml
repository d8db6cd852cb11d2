import QtQuick
import Tessaro

// The sheet of a tapped group-call record: the call's length and people,
// then the way into the group call. The main button closes the sheet with
// "join" (the chat then opens the group call); cancel closes it with
// nothing. Every text comes from ChatViewModel.groupCallRecord.
Column {
    id: root
    objectName: "groupCallRecordSheet"
    // Given by the sheet.
    property var sheet
    property var record: ({})

    width: parent ? parent.width : 0
    topPadding: 36 * Rpx.unit
    bottomPadding: 36 * Rpx.unit

    PlainText {
        objectName: "groupCallRecordTitle"
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: root.record.title || ""
        font.pixelSize: 32 * Rpx.unit
        font.weight: Font.DemiBold
    }
    Item { width: 1; height: 12 * Rpx.unit; visible: name.visible }
    PlainText {
        id: name
        objectName: "groupCallRecordName"
        visible: text.length > 0
        x: 40 * Rpx.unit
        width: parent.width - 80 * Rpx.unit
        horizontalAlignment: Text.AlignHCenter
        maximumLineCount: 2
        elide: Text.ElideRight
        text: root.record.name || ""
        color: "#FF999999"
        font.pixelSize: 26 * Rpx.unit
    }
    Item { width: 1; height: 30 * Rpx.unit }
    Rectangle { width: parent.width; height: 1; color: "#FFEEEEEE" }

    component RecordRow: Item {
        id: row
        property string label
        property string value
        width: root.width
        height: 96 * Rpx.unit
        PlainText {
            anchors.left: parent.left
            anchors.leftMargin: 40 * Rpx.unit
            anchors.verticalCenter: parent.verticalCenter
            wrapMode: Text.NoWrap
            text: row.label
            color: "#FF666666"
            font.pixelSize: 28 * Rpx.unit
        }
        PlainText {
            objectName: row.objectName + "Value"
            anchors.right: parent.right
            anchors.rightMargin: 40 * Rpx.unit
            anchors.verticalCenter: parent.verticalCenter
            wrapMode: Text.NoWrap
            text: row.value
            font.pixelSize: 28 * Rpx.unit
        }
    }
    RecordRow {
        objectName: "groupCallRecordDuration"
        label: root.record.durationLabel || ""
        value: root.record.duration || ""
    }
    RecordRow {
        objectName: "groupCallRecordPeople"
        visible: (root.record.people || "").length > 0
        label: root.record.peopleLabel || ""
        value: root.record.people || ""
    }
    Rectangle { width: parent.width; height: 1; color: "#FFEEEEEE" }
    Item { width: 1; height: 40 * Rpx.unit }

    component SheetButton: Rectangle {
        id: button
        property string label
        property color labelColor: "white"
        signal tapped()
        x: 40 * Rpx.unit
        width: root.width - 80 * Rpx.unit
        height: 88 * Rpx.unit
        radius: 12 * Rpx.unit
        opacity: tap.pressed ? 0.8 : 1
        PlainText {
            anchors.centerIn: parent
            wrapMode: Text.NoWrap
            text: button.label
            color: button.labelColor
            font.pixelSize: 30 * Rpx.unit
        }
        MouseArea {
            id: tap
            anchors.fill: parent
            onClicked: button.tapped()
        }
    }
    SheetButton {
        objectName: "groupCallRecordAction"
        color: "#FF0389FB"
        label: root.record.actionLabel || ""
        onTapped: root.sheet.close("join")
    }
    Item { width: 1; height: 20 * Rpx.unit }
    SheetButton {
        objectName: "groupCallRecordCancel"
        color: "#FFF2F2F2"
        labelColor: "#FF333333"
        label: root.record.cancelLabel || ""
        onTapped: root.sheet.closeEmpty()
    }
}
