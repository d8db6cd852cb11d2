import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// The user's own stickers: the upload tile, then the stickers five to a
// row; "organize" turns on selection mode with move-to-front and delete.
Rectangle {
    id: page
    objectName: "emojiManagePage"

    color: "#EDEDED"

    EmojiManagePageModel {
        id: vm
        context: page
    }
    readonly property alias pageModel: vm

    function t(key) { return vm.revision >= 0 ? vm.tr(key) : key }

    AppTitleBar {
        id: bar
        title: page.t("message.emojiManage") + "\uFF08" + vm.count + "\uFF09"
        PlainText {
            objectName: "emojiManageToggle"
            anchors.right: parent.right
            anchors.rightMargin: 30 * Rpx.unit
            y: Rpx.statusBarHeight + (Rpx.customBarHeight - height) / 2
            text: page.t(vm.managing ? "common.cancel" : "common.tidyUp")
            color: vm.ready ? "#1677FF" : "#A0C4FF"
            font.pixelSize: 30 * Rpx.unit
            MouseArea {
                anchors.fill: parent
                anchors.margins: -12
                enabled: vm.ready
                onClicked: vm.toggleManage()
            }
        }
    }

    BusyIndicator {
        objectName: "emojiManageProgress"
        visible: !vm.ready
        running: visible
        anchors.centerIn: parent
    }

    GridView {
        id: grid
        objectName: "emojiManageGrid"
        visible: vm.ready
        anchors.top: bar.bottom
        anchors.bottom: bottomBar.visible ? bottomBar.top : parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 20 * Rpx.unit
        // Each cell carries the gap on its right, the last one too.
        anchors.rightMargin: 20 * Rpx.unit - gap
        clip: true
        readonly property real gap: 24 * Rpx.unit
        cellWidth: width / 5
        cellHeight: cellWidth
        model: vm.count + 1
        delegate: Item {
            id: cell
            required property int index
            readonly property var sticker: index > 0 ? vm.stickers[index - 1] : null
            readonly property bool picked: sticker !== null && vm.selectedCount >= 0
                                           && vm.isSelected(sticker.id)
            objectName: index === 0 ? "emoji-upload" : "emoji-" + (sticker ? sticker.id : "")
            width: grid.cellWidth - grid.gap
            height: width

            Rectangle {
                visible: cell.index === 0
                anchors.fill: parent
                radius: 10 * Rpx.unit
                color: "white"
                border.color: "#DDDDDD"
                border.width: 1
                Text {
                    visible: !vm.busy
                    anchors.centerIn: parent
                    text: "+"
                    color: "#999999"
                    font.pixelSize: 50 * Rpx.unit
                }
                BusyIndicator {
                    visible: vm.busy
                    running: visible
                    anchors.centerIn: parent
                    width: 36 * Rpx.unit
                    height: width
                }
            }
            Image {
                id: picture
                objectName: "emojiPicture-" + (cell.sticker ? cell.sticker.id : "")
                visible: cell.index > 0 && status !== Image.Error
                anchors.fill: parent
                fillMode: Image.PreserveAspectFit
                asynchronous: true
                source: cell.sticker ? ImageLoader.source(cell.sticker.src) : ""
            }
            BrokenMediaBox {
                visible: cell.index > 0 && picture.status === Image.Error
                radius: 10 * Rpx.unit
            }
            Rectangle {
                objectName: "emojiMark-" + (cell.sticker ? cell.sticker.id : "")
                visible: vm.managing && cell.index > 0
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                width: 34 * Rpx.unit
                height: width
                radius: width / 2
                color: cell.picked ? "#1677FF" : "white"
                border.color: cell.picked ? "#1677FF" : "#BBBBBB"
                border.width: 1.5
                Text {
                    visible: cell.picked
                    anchors.centerIn: parent
                    text: "\u2713"
                    color: "white"
                    font.pixelSize: 22 * Rpx.unit
                }
            }
            MouseArea {
                anchors.fill: parent
                onClicked: {
                    if (cell.index === 0)
                        vm.upload()
                    else if (cell.sticker)
                        vm.toggleCheck(cell.sticker.id)
                }
            }
        }
    }

    Rectangle {
        id: bottomBar
        objectName: "emojiManageBar"
        visible: vm.managing && vm.selectedCount > 0
        anchors.bottom: parent.bottom
        width: parent.width
        height: 120 * Rpx.unit
        color: "white"
        Rectangle {
            width: parent.width
            height: 0.5
            color: AppTheme.light.hairline
        }
        Row {
            anchors.centerIn: parent
            spacing: 20 * Rpx.unit
            Rectangle {
                objectName: "emojiManageMove"
                width: 260 * Rpx.unit
                height: 72 * Rpx.unit
                radius: 8 * Rpx.unit
                color: "white"
                border.color: vm.busy ? "#CCCCCC" : "#1677FF"
                Text {
                    anchors.centerIn: parent
                    text: page.t("message.moveTop")
                    color: vm.busy ? "#CCCCCC" : "#1677FF"
                    font.pixelSize: 28 * Rpx.unit
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: !vm.busy
                    onClicked: vm.moveToFront()
                }
            }
            Rectangle {
                objectName: "emojiManageDelete"
                width: 260 * Rpx.unit
                height: 72 * Rpx.unit
                radius: 8 * Rpx.unit
                color: vm.busy ? "#F5A9A4" : "#E54D42"
                Text {
                    anchors.centerIn: parent
                    text: page.t("common.del") + "(" + vm.selectedCount + ")"
                    color: "white"
                    font.pixelSize: 28 * Rpx.unit
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: !vm.busy
                    onClicked: vm.remove()
                }
            }
        }
    }
}
