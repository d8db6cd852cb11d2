import QtQuick
import Tessaro

// One member on the wall or the strip: the avatar with its ring and badges,
// then the name on one line.
Item {
    id: tile

    property string memberId
    property string name
    property string avatar
    property bool speaking: false
    property bool muted: false
    property bool sharing: false
    // The avatar's edge in pixels.
    property real edge: 84
    property real unit: 1
    property bool wide: true

    objectName: "group-call-member-" + memberId
    implicitWidth: picture.width
    implicitHeight: picture.height + gap.height + label.implicitHeight

    GroupCallAvatar {
        id: picture
        objectName: "memberAvatar"
        anchors.horizontalCenter: parent.horizontalCenter
        avatar: tile.avatar
        edge: tile.edge
        unit: tile.unit
        wide: tile.wide
        speaking: tile.speaking
        muted: tile.muted
        sharing: tile.sharing
    }
    Item {
        id: gap
        anchors.top: picture.bottom
        width: 1
        height: (tile.wide ? 10 : 16) * tile.unit
    }
    Text {
        id: label
        objectName: "memberName"
        anchors.top: gap.bottom
        width: tile.width
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        maximumLineCount: 1
        textFormat: Text.PlainText
        text: tile.name
        color: "#F6F6F6"
        font.pixelSize: (tile.wide ? 13 : 26) * tile.unit
    }
}
