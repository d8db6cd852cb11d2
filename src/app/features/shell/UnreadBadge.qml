import QtQuick

// The red unread pill: hidden for an empty text.
Rectangle {
    property string text
    objectName: "unreadBadge"
    visible: text !== ""
    height: 18
    width: Math.max(18, label.implicitWidth + 10)
    radius: 9
    color: "#FA5151"
    Text {
        id: label
        anchors.centerIn: parent
        text: parent.text
        color: "white"
        font.pixelSize: 11
    }
}
