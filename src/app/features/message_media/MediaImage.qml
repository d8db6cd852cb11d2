import QtQuick
import Tessaro

// A message's picture in the box its parent gives: a light grey fill while it
// loads, the broken box when it is missing, refused or failed.
Item {
    id: media
    objectName: "mediaImage"
    property string address
    // One's own message that has not gone out: a file of our own folders.
    property bool local: false
    // MediaFit: 0 fill, 1 fit height, 2 fit width, 3 cover, 4 contain.
    property int fit: 3
    property string kind: "image"
    property real radius: 0
    readonly property alias status: picture.status
    readonly property alias naturalSize: picture.naturalSize
    readonly property bool broken: picture.status === MediaPicture.Empty
                                   || picture.status === MediaPicture.Failed

    Rectangle {
        anchors.fill: parent
        visible: picture.status === MediaPicture.Loading
        radius: media.radius
        color: "#FFEEEEEE"
    }
    MediaPicture {
        id: picture
        anchors.fill: parent
        source: media.address
        allowLocal: media.local
        fit: media.fit
        radius: media.radius
    }
    BrokenMediaBox {
        visible: media.broken
        kind: media.kind
        fill: true
        radius: media.radius
    }
}
