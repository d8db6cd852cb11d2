import QtQuick
import Tessaro

// How to open a file: its name, one row per offered way, and close.
Item {
    id: root
    objectName: "filePreviewSheet"

    property string fileName
    property string extension
    // Given by the sheet.
    property var sheet
    property var tr: function (key) { return choices.t(key) }
    readonly property real unit: Rpx.unit

    implicitHeight: column.implicitHeight

    FilePreviewOptions {
        id: choices
        fileName: root.fileName
        extension: root.extension
    }

    Column {
        id: column
        width: parent.width
        PlainText {
            objectName: "filePreviewTitle"
            x: 30 * root.unit
            width: parent.width - 60 * root.unit
            topPadding: 30 * root.unit
            bottomPadding: 20 * root.unit
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.NoWrap
            elide: Text.ElideRight
            text: root.fileName !== "" ? root.fileName : root.tr("message.filePreview")
            color: "#FF1A1A1A"
            font.pixelSize: 30 * root.unit
            font.weight: Font.DemiBold
        }
        Repeater {
            model: choices.options
            delegate: Item {
                required property var modelData
                objectName: "filePreviewChoice"
                property int choice: modelData.choice
                width: column.width
                height: texts.implicitHeight + 36 * root.unit
                Column {
                    id: texts
                    anchors.centerIn: parent
                    spacing: 6 * root.unit
                    PlainText {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: root.tr(modelData.titleKey)
                        color: "#FF1A1A1A"
                        font.pixelSize: 30 * root.unit
                    }
                    PlainText {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: root.tr(modelData.hintKey)
                        color: "#FF999999"
                        font.pixelSize: 22 * root.unit
                    }
                }
                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width; height: 0.5
                    color: "#FFEEEEEE"
                }
                TapHandler { onTapped: if (root.sheet) root.sheet.close(modelData.choice) }
            }
        }
        Rectangle { width: parent.width; height: 1; color: "#FFE0E0E0" }
        Item {
            objectName: "filePreviewClose"
            width: parent.width
            height: 100 * root.unit
            PlainText {
                anchors.centerIn: parent
                text: root.tr("common.close")
                color: "#FF666666"
                font.pixelSize: 30 * root.unit
            }
            TapHandler { onTapped: if (root.sheet) root.sheet.close(undefined) }
        }
    }
}
