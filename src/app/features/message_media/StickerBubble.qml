import QtQuick
import Tessaro

// A sticker: a 300 rpx square, the picture whole inside it, no frame.
Item {
    id: view
    objectName: "stickerBubble"
    property var media: ({})
    signal tapped()

    width: 300 * Rpx.unit
    height: width

    MediaImage {
        anchors.fill: parent
        address: view.media.url || ""
        local: view.media.local === true
        fit: 4
        kind: "emoji"
    }
    TapHandler { onTapped: view.tapped() }
}
