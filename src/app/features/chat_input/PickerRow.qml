import QtQuick
import Tessaro

// One row of a picker sheet: the avatar, the name on one line and the mark
// at the end (a filled blue check circle when chosen).
Item {
    id: row
    property string name
    property bool checked: false
    property alias avatar: picture.avatar
    property alias icon: picture.icon
    property alias circleAvatar: picture.circleAvatar
    property alias avatarSize: picture.size
    signal tapped()

    width: ListView.view ? ListView.view.width : 0
    height: 100 * Rpx.unit
    ContactAvatar {
        id: picture
        x: 30 * Rpx.unit
        anchors.verticalCenter: parent.verticalCenter
        circleAvatar: true
        size: 60
    }
    PlainText {
        objectName: "pickerRowName"
        x: picture.x + picture.width + 24 * Rpx.unit
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width - x - 100 * Rpx.unit
        text: row.name
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
        color: "#FF1A1A1A"
        font.pixelSize: 28 * Rpx.unit
    }
    Rectangle {
        objectName: "pickerMark"
        anchors.right: parent.right
        anchors.rightMargin: 30 * Rpx.unit
        anchors.verticalCenter: parent.verticalCenter
        width: 40 * Rpx.unit
        height: width
        radius: width / 2
        color: row.checked ? "#FF0389FB" : "transparent"
        border.width: row.checked ? 0 : 2
        border.color: "#FFCCCCCC"
        Text {
            visible: row.checked
            anchors.centerIn: parent
            text: "\u2713"
            color: "white"
            font.pixelSize: 26 * Rpx.unit
            font.bold: true
        }
    }
    Rectangle {
        anchors.bottom: parent.bottom
        x: 120 * Rpx.unit
        width: parent.width - x
        height: 0.5
        color: "#FFE5E5E5"
    }
    TapHandler { onTapped: row.tapped() }
}
