import QtQuick
import Tessaro

// The emoji and sticker panel: the grid of the chosen tab above a strip of
// tabs (recent, stickers, the ten categories). Choices go through
// EmojiPanelModel; it always opens on the first category.
Rectangle {
    id: panel
    objectName: "emojiPanel"

    property ChatInputModel input
    property real windowHeight: 1334 * Rpx.unit
    readonly property EmojiPanelModel model: emoji
    readonly property real unit: Rpx.unit
    // Colour glyphs: the text fonts carry plain outlines of some emoji.
    readonly property string emojiFont: "Noto Color Emoji"

    width: parent ? parent.width : 0
    height: emoji.panelHeight(windowHeight, unit)
    color: "#FFF2F2F2"

    EmojiPanelModel {
        id: emoji
        input: panel.input
    }

    Item {
        id: body
        width: parent.width
        height: parent.height - 1 - strip.height

        // Emoji of a category or the recent ones.
        GridView {
            id: grid
            objectName: "emojiGrid"
            visible: emoji.tab !== EmojiPanelModel.StickerTab && count > 0
            anchors.fill: parent
            anchors.margins: 20 * panel.unit
            clip: true
            cellWidth: width / 8
            cellHeight: cellWidth
            model: emoji.cells
            delegate: Item {
                required property string modelData
                width: grid.cellWidth
                height: grid.cellHeight
                Text {
                    anchors.centerIn: parent
                    text: parent.modelData
                    font.family: panel.emojiFont
                    font.pixelSize: 52 * panel.unit
                }
                TapHandler {
                    enabled: parent.modelData !== ""
                    onTapped: emoji.chooseEmoji(parent.modelData)
                }
            }
        }
        PlainText {
            objectName: "emojiRecentEmpty"
            visible: emoji.tab === EmojiPanelModel.RecentTab && grid.count === 0
            anchors.centerIn: parent
            text: emoji.revision >= 0 ? emoji.tr("chat.emojiRecentEmpty") : ""
            color: "#FF999999"
            font.pixelSize: 24 * panel.unit
        }

        // The user's stickers, the manage tile first.
        Item {
            anchors.fill: parent
            visible: emoji.tab === EmojiPanelModel.StickerTab
            VoiceSpinner {
                visible: emoji.stickerState === EmojiPanelModel.Loading
                anchors.centerIn: parent
                size: 40 * panel.unit
                color: "#FF999999"
            }
            PlainText {
                objectName: "stickerFailed"
                visible: emoji.stickerState === EmojiPanelModel.Failed
                anchors.centerIn: parent
                text: emoji.revision >= 0 ? emoji.tr("common.diyEmoji") : ""
                color: "#FF999999"
                font.pixelSize: 24 * panel.unit
            }
            GridView {
                id: stickerGrid
                objectName: "stickerGrid"
                visible: emoji.stickerState === EmojiPanelModel.Loaded
                anchors.fill: parent
                anchors.margins: 10 * panel.unit
                clip: true
                cellWidth: width / 5
                cellHeight: cellWidth
                model: emoji.stickers.length + 1
                delegate: Item {
                    id: cell
                    required property int index
                    width: stickerGrid.cellWidth
                    height: stickerGrid.cellHeight
                    Rectangle {
                        objectName: cell.index === 0 ? "stickerManage" : "stickerTile"
                        anchors.fill: parent
                        anchors.margins: 10 * panel.unit
                        radius: 10 * panel.unit
                        color: cell.index === 0 ? "transparent" : "white"
                        border.width: cell.index === 0 ? 1 : 0
                        border.color: "#FFDDDDDD"
                        Text {
                            visible: cell.index === 0
                            anchors.centerIn: parent
                            text: "+"
                            color: "#FF999999"
                            font.pixelSize: 44 * panel.unit
                        }
                        Image {
                            id: picture
                            objectName: "stickerPicture"
                            visible: cell.index > 0 && status === Image.Ready
                            anchors.fill: parent
                            anchors.margins: 6 * panel.unit
                            fillMode: Image.PreserveAspectFit
                            asynchronous: true
                            source: cell.index > 0
                                    ? ImageLoader.source(emoji.stickers[cell.index - 1]) : ""
                        }
                        // A picture that did not load: the broken-image mark.
                        Rectangle {
                            visible: cell.index > 0 && picture.status !== Image.Ready
                                     && picture.status !== Image.Loading
                            anchors.centerIn: parent
                            width: 40 * panel.unit
                            height: 32 * panel.unit
                            radius: 4 * panel.unit
                            color: "transparent"
                            border.width: 2
                            border.color: "#FFBBBBBB"
                            Rectangle {
                                x: parent.width * 0.2; y: parent.height * 0.5
                                width: parent.width * 0.6; height: 2
                                rotation: -30
                                color: "#FFBBBBBB"
                            }
                        }
                        TapHandler {
                            onTapped: cell.index === 0 ? emoji.manageStickers()
                                                       : emoji.chooseSticker(cell.index - 1)
                        }
                    }
                }
            }
        }
    }

    Rectangle {
        y: body.height
        width: parent.width
        height: 1
        color: "#FFE0E0E0"
    }

    // The tabs: recent, stickers, then the categories.
    ListView {
        id: strip
        objectName: "emojiTabs"
        y: body.height + 1
        width: parent.width
        height: 84 * panel.unit
        orientation: ListView.Horizontal
        leftMargin: 16 * panel.unit
        rightMargin: 16 * panel.unit
        clip: true
        model: emoji.tabs
        delegate: Rectangle {
            id: tabItem
            required property var modelData
            readonly property bool selected: emoji.tab === modelData.value
            objectName: "emojiTab_" + modelData.value
            width: 72 * panel.unit
            height: 84 * panel.unit
            radius: 10 * panel.unit
            color: selected ? "white" : "transparent"
            Accessible.role: Accessible.PageTab
            Accessible.name: modelData.label
            Accessible.selected: selected
            Text {
                visible: tabItem.modelData.icon !== ""
                anchors.centerIn: parent
                text: tabItem.modelData.icon
                font.family: panel.emojiFont
                font.pixelSize: 38 * panel.unit
            }
            // The recent tab: a clock face.
            Rectangle {
                visible: tabItem.modelData.value === EmojiPanelModel.RecentTab
                anchors.centerIn: parent
                width: 40 * panel.unit
                height: width
                radius: width / 2
                color: "transparent"
                border.width: 3 * panel.unit
                border.color: tabItem.selected ? "#FF333333" : "#FF999999"
                Rectangle {
                    x: parent.width / 2 - width / 2; y: parent.height * 0.2
                    width: 3 * panel.unit; height: parent.height * 0.32
                    color: parent.border.color
                }
                Rectangle {
                    x: parent.width / 2; y: parent.height / 2 - height / 2
                    width: parent.width * 0.25; height: 3 * panel.unit
                    color: parent.border.color
                }
            }
            // The sticker tab: a heart outline.
            Text {
                visible: tabItem.modelData.value === EmojiPanelModel.StickerTab
                anchors.centerIn: parent
                text: "\u2661"
                color: tabItem.selected ? "#FF333333" : "#FF999999"
                font.pixelSize: 44 * panel.unit
            }
            TapHandler { onTapped: emoji.tab = tabItem.modelData.value }
        }
    }
}
