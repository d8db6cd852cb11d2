import QtQuick
import Tessaro

// A member's picture on the stage: a rounded square with the person
// placeholder, the green ring while they speak, a red badge while they are
// in the call with the microphone off, a green one while they share a
// screen. The ring lies around the picture's box (`inset` wide), so a
// speaker change never moves the tiles.
Item {
    id: root

    property string avatar
    // The picture's edge in pixels.
    property real edge: 84
    // Pixels per design unit: Rpx.unit on the narrow layout, 1 on the wide one.
    property real unit: 1
    property bool wide: true
    property bool speaking: false
    property bool muted: false
    property bool sharing: false

    readonly property real ringPadding: (wide ? 5 : 10) * unit
    readonly property real ringBorder: (wide ? 3 : 6) * unit
    readonly property real inset: ringPadding + ringBorder
    readonly property real badgePadding: (wide ? 4 : 8) * unit
    readonly property real badgeIcon: edge * 0.24
    readonly property real badgeEdge: badgeIcon + 2 * badgePadding

    width: edge
    height: edge

    Rectangle {
        objectName: "speakingRing"
        anchors.fill: parent
        anchors.margins: -root.inset
        visible: root.speaking
        color: "transparent"
        border.color: "#FF39B54A"
        border.width: root.ringBorder
        radius: root.wide ? root.edge * 0.16 + 5 : root.edge * 0.2
    }
    ContactAvatar {
        avatar: root.avatar
        px: root.edge
        // ContactAvatar takes its corner in rpx.
        radius: (root.wide ? 0.16 : 0.14) * root.edge / Rpx.unit
        icon: "qrc:/assets/icons/call-person.svg"
    }
    Rectangle {
        objectName: "mutedBadge"
        visible: root.muted
        width: root.badgeEdge
        height: width
        radius: width / 2
        color: "#FFFA5151"
        x: root.edge - width * 0.8
        y: root.edge - height * 0.8
        CallIcon {
            anchors.centerIn: parent
            width: root.badgeIcon
            height: width
            name: "mic-off"
            color: "white"
        }
    }
    Rectangle {
        objectName: "sharingBadge"
        visible: root.sharing
        width: root.badgeEdge
        height: width
        radius: width / 2
        color: "#FF39B54A"
        x: -width * 0.2
        y: -height * 0.2
        CallIcon {
            anchors.centerIn: parent
            width: root.badgeIcon
            height: width
            name: "screen-share"
            color: "white"
        }
    }
}
