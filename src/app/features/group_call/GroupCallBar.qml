import QtQuick
import Tessaro

// The strip of a group chat under its title bar: the call the user runs in
// this group (return) or the live one (join). Takes no space without one;
// a tap anywhere runs the chat's open action.
Rectangle {
    id: bar
    objectName: "group-call-bar"

    property alias conversationId: barModel.conversationId
    signal tapped()

    visible: barModel.shown
    height: visible ? 84 * Rpx.unit : 0
    color: "white"

    GroupCallBarModel { id: barModel }
    OverlayKeepOut { anchors.fill: parent }

    CallIcon {
        id: phone
        x: 28 * Rpx.unit
        anchors.verticalCenter: parent.verticalCenter
        width: 36 * Rpx.unit
        height: width
        name: "phone"
        color: "#0389FB"
    }
    Text {
        objectName: "groupCallBarText"
        anchors.left: phone.right
        anchors.leftMargin: 16 * Rpx.unit
        anchors.right: chip.left
        anchors.rightMargin: 16 * Rpx.unit
        anchors.verticalCenter: parent.verticalCenter
        text: barModel.text
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        color: "#1A1A1A"
        font.pixelSize: 26 * Rpx.unit
    }
    Rectangle {
        id: chip
        anchors.right: parent.right
        anchors.rightMargin: 24 * Rpx.unit
        anchors.verticalCenter: parent.verticalCenter
        width: chipText.implicitWidth + 36 * Rpx.unit
        height: 52 * Rpx.unit
        radius: height / 2
        color: "#0389FB"
        Text {
            id: chipText
            objectName: "groupCallBarAction"
            anchors.centerIn: parent
            text: barModel.action
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 24 * Rpx.unit
        }
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: "#E5E5E5"
    }
    TapHandler {
        enabled: bar.visible
        onTapped: bar.tapped()
    }
}
