import QtQuick
import Tessaro

// A picture message: the box of its sizes and fix mode, the picture in it
// with corners of 6 px. Without an address the broken box sizes itself and
// takes no tap.
Item {
    id: view
    objectName: "imageBubble"
    property var media: ({})
    property real layoutWidth: 750 * Rpx.unit
    signal tapped()

    readonly property string address: media.url || ""
    readonly property var box: MediaBoxRules.imageBox(media.fixMode || 0, media.width || 0,
                                                      media.height || 0, layoutWidth)
    readonly property real aspect: picture.naturalSize.height > 0
                                   ? picture.naturalSize.width / picture.naturalSize.height : 1

    width: address === "" ? broken.width : (box.width > 0 ? box.width : box.height * aspect)
    height: address === "" ? broken.height : (box.height > 0 ? box.height : box.width / aspect)

    BrokenMediaBox {
        id: broken
        visible: view.address === ""
        kind: "image"
        fill: false
    }
    MediaImage {
        id: picture
        visible: view.address !== ""
        anchors.fill: parent
        address: view.address
        local: view.media.local === true
        fit: view.box.fit
        kind: "image"
        radius: 6
    }
    TapHandler {
        enabled: view.address !== ""
        onTapped: view.tapped()
    }
}
