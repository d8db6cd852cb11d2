import QtQuick
import Tessaro

// A video message in the list: its poster under a grey veil, the play mark
// and the length. The video itself is never loaded here.
Item {
    id: view
    objectName: "videoBubble"
    property var media: ({})
    property real layoutWidth: 750 * Rpx.unit
    signal tapped()

    readonly property real unit: Rpx.unit
    readonly property string address: media.url || ""
    readonly property string poster: media.poster || ""
    readonly property var box: MediaBoxRules.videoBox(media.width || 0, media.height || 0,
                                                      layoutWidth)

    width: address === "" ? broken.width : box.width
    height: address === "" ? broken.height : box.height

    BrokenMediaBox {
        id: broken
        visible: view.address === ""
        kind: "video"
        fill: false
    }
    Item {
        anchors.fill: parent
        visible: view.address !== ""
        Rectangle {
            anchors.fill: parent
            visible: view.poster === ""
            radius: 6
            color: "#FFE5E5E5"
        }
        MediaImage {
            objectName: "videoPoster"
            anchors.fill: parent
            visible: view.poster !== ""
            address: view.poster
            local: view.media.local === true
            fit: 3
            kind: "video"
            radius: 6
        }
        Rectangle {
            anchors.fill: parent
            radius: 6
            color: "#3D838383"
        }
        MediaIcon {
            anchors.centerIn: parent
            name: "play"
            color: "white"
            width: 80 * view.unit
            height: width
        }
        Text {
            objectName: "videoDuration"
            visible: text !== ""
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.rightMargin: 5
            anchors.bottomMargin: 5
            text: view.media.durationText || ""
            color: "white"
            font.pixelSize: 20 * view.unit
        }
    }
    TapHandler {
        enabled: view.address !== ""
        onTapped: view.tapped()
    }
}
