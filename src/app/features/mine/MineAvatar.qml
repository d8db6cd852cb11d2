import QtQuick
import Tessaro

// A square avatar with rounded corners on a plain background: the picture
// covers the square, and a light-grey box with a person shows while the
// address is empty or the picture does not load. The corners are rounded by
// a ring in the background's colour drawn over the picture's corners.
Item {
    id: avatar
    objectName: "mineAvatar"

    property string source
    property real radius: 0
    property color backdrop: "white"
    readonly property bool loaded: picture.status === Image.Ready

    Rectangle {
        anchors.fill: parent
        radius: avatar.radius
        color: "#E5E5E5"
        visible: !avatar.loaded
        Image {
            anchors.centerIn: parent
            width: parent.width * 0.6
            height: width
            sourceSize: Qt.size(width, height)
            source: "qrc:/assets/icons/person.svg"
        }
    }
    Image {
        id: picture
        objectName: "mineAvatarPicture"
        anchors.fill: parent
        visible: avatar.loaded
        fillMode: Image.PreserveAspectCrop
        sourceSize: Qt.size(width * 2, height * 2)
        source: avatar.source.length > 0 ? ImageLoader.source(avatar.source) : ""
    }
    Rectangle {
        readonly property real ring: Math.max(2, avatar.radius)
        visible: avatar.loaded && avatar.radius > 0
        x: -ring
        y: -ring
        width: avatar.width + 2 * ring
        height: avatar.height + 2 * ring
        radius: avatar.radius + ring
        color: "transparent"
        border.width: ring
        border.color: avatar.backdrop
    }
}
