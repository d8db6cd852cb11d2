import QtQuick
import Tessaro

// A user's or group's picture: round or with rounded corners, the grey
// placeholder with its icon when there is no picture or it failed, and
// optionally the green online dot at the bottom-right of a box 6 rpx larger.
Item {
    id: root

    property string avatar
    property bool circleAvatar: false
    property bool showOnline: false
    // Edge in rpx; px (logical pixels) replaces it when above 0.
    property real size: 80
    property real px: 0
    // Corner radius in rpx of the rounded square; cornerPx (logical pixels)
    // replaces it when above 0.
    property real radius: 10
    property real cornerPx: 0
    property url icon: "qrc:/assets/icons/person-fill.svg"
    // The fill behind the icon, for backgrounds as light as the default.
    property alias placeholderColor: picture.placeholderColor

    readonly property real edge: px > 0 ? px : size * Rpx.unit
    readonly property bool showsPlaceholder: picture.placeholder

    width: edge + 6 * Rpx.unit
    height: width

    ContactAvatarImage {
        id: picture
        objectName: "contactAvatarImage"
        width: root.edge
        height: root.edge
        source: root.avatar
        radius: root.circleAvatar ? root.edge / 2
                                  : (root.cornerPx > 0 ? root.cornerPx : root.radius * Rpx.unit)
    }
    Image {
        objectName: "contactAvatarPlaceholderIcon"
        visible: picture.placeholder
        anchors.centerIn: picture
        width: root.edge * 0.6
        height: width
        sourceSize: Qt.size(width, height)
        source: root.icon
    }
    Rectangle {
        objectName: "contactAvatarOnlineDot"
        visible: root.showOnline
        width: 20 * Rpx.unit
        height: width
        radius: width / 2
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        color: "#39B54A"
        border.color: "white"
        border.width: 1.5
    }
}
