import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// The chat background sheet: choose a picture, and while one is stored its
// preview and the remove button.
Column {
    id: root
    objectName: "chatBackgroundSheet"

    property var sheet
    property string image
    property var tr: function (key) { return key }
    signal choose()
    signal remove()

    width: parent ? parent.width : 0
    bottomPadding: 30 * Rpx.unit
    spacing: 0

    PlainText {
        width: parent.width
        height: 90 * Rpx.unit
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        text: root.tr("chat.setBg")
        color: "#1A1A1A"
        font.pixelSize: 32 * Rpx.unit
        font.bold: true
    }
    Rectangle {
        width: parent.width
        height: 0.5
        color: AppTheme.light.hairline
    }
    ChatInfoRow {
        objectName: "chatBackgroundChoose"
        label: root.tr("chat.chooseBg")
        onTapped: {
            if (root.sheet)
                root.sheet.close(undefined)
            root.choose()
        }
    }
    Item {
        visible: root.image.length > 0
        width: parent.width
        height: visible ? 240 * Rpx.unit : 0
        Rectangle {
            anchors.centerIn: parent
            width: 200 * Rpx.unit
            height: width
            color: "#EEEEEE"
            clip: true
            Image {
                anchors.fill: parent
                fillMode: Image.PreserveAspectCrop
                source: root.image.length === 0 ? ""
                        : root.image.startsWith("http") ? ImageLoader.source(root.image)
                        : ImageLoader.source(root.image, true)
            }
        }
    }
    Item {
        visible: root.image.length > 0
        width: parent.width
        height: visible ? 100 * Rpx.unit : 0
        Rectangle {
            objectName: "chatBackgroundRemove"
            anchors.centerIn: parent
            width: parent.width - 60 * Rpx.unit
            height: 80 * Rpx.unit
            radius: 8 * Rpx.unit
            color: "#E54D42"
            PlainText {
                anchors.centerIn: parent
                text: root.tr("chat.removeBg")
                color: "white"
                font.pixelSize: 30 * Rpx.unit
            }
            MouseArea {
                anchors.fill: parent
                onClicked: {
                    if (root.sheet)
                        root.sheet.close(undefined)
                    root.remove()
                }
            }
        }
    }
}
