import QtQuick
import Tessaro

// One found friend or group: round avatar and title.
Rectangle {
    id: row
    required property string contactId
    required property string displayName
    required property string realName
    required property string avatar
    property bool group: false
    signal tapped()

    objectName: "searchResult_" + contactId
    width: parent ? parent.width : 0
    height: rowAvatar.height + 34 * Rpx.unit
    color: "white"
    HoverHighlight {
        anchors.fill: parent
        highlightEnabled: DesktopFlags.desktopFeatures
    }
    ContactAvatar {
        id: rowAvatar
        x: 30 * Rpx.unit
        y: 20 * Rpx.unit
        avatar: row.avatar
        circleAvatar: true
        size: 80
        icon: row.group ? "qrc:/assets/icons/group-fill.svg" : "qrc:/assets/icons/person-fill.svg"
    }
    Text {
        anchors.left: rowAvatar.right
        anchors.leftMargin: 14 * Rpx.unit
        anchors.right: parent.right
        anchors.rightMargin: 30 * Rpx.unit
        anchors.verticalCenter: rowAvatar.verticalCenter
        text: row.displayName !== "" ? row.displayName : (row.realName !== "" ? row.realName : row.contactId)
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        font.pixelSize: 30 * Rpx.unit
        color: "#333333"
    }
    MouseArea {
        anchors.fill: parent
        onClicked: row.tapped()
    }
}
