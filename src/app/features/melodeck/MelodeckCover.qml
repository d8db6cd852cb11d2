import QtQuick
import Tessaro

// A cover or an avatar: the picture of an http(s) link, clipped to its
// rounded box (a circle when round), over a grey placeholder with a note that
// shows while it loads, when it fails and when there is no link (then nothing
// is requested). A size of 0 fills the parent. A round cover ignores the
// radius and never has a shadow.
Item {
    id: cover

    property string link
    // rpx; 0 or less fills what the parent gives.
    property real size: 0
    property real radius: 0
    property bool round: false
    property bool shadow: false

    readonly property real pixelSize: size > 0 ? size * Rpx.unit : 0
    // A filling cover knows its size only once laid out.
    readonly property real cornerRadius: round ? Math.min(width, height) / 2 : radius * Rpx.unit
    readonly property bool showsPlaceholder: link.length === 0 || picture.placeholder

    width: pixelSize > 0 ? pixelSize : (parent ? parent.width : 0)
    height: pixelSize > 0 ? pixelSize : (parent ? parent.height : 0)

    Rectangle {
        objectName: "melodeckCoverShadow"
        visible: cover.shadow && !cover.round
        anchors.fill: parent
        anchors.topMargin: 4
        anchors.leftMargin: 2
        anchors.rightMargin: -2
        anchors.bottomMargin: -6
        radius: cover.cornerRadius + 4
        color: "#1A000000"
    }
    Rectangle {
        objectName: "melodeckCoverPlaceholder"
        anchors.fill: parent
        radius: cover.cornerRadius
        visible: cover.showsPlaceholder
        gradient: Gradient {
            orientation: Gradient.Vertical
            GradientStop { position: 0.0; color: "#F2F2F2" }
            GradientStop { position: 1.0; color: "#DADADA" }
        }
        Image {
            anchors.centerIn: parent
            width: 0.42 * Math.min(cover.width, cover.height)
            height: width
            sourceSize: Qt.size(width, height)
            source: "qrc:/assets/icons/melodeck-note-grey.svg"
        }
    }
    ContactAvatarImage {
        id: picture
        objectName: "melodeckCoverImage"
        anchors.fill: parent
        visible: cover.link.length > 0
        source: cover.link
        radius: cover.cornerRadius
        placeholderColor: "transparent"
    }
}
