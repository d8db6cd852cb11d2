import QtQuick
import Tessaro

// A small role tag: the text in its colour inside a pill outline of it.
Rectangle {
    id: tag
    property string text
    property color tone: "#F37B1D"

    width: label.implicitWidth + 16 * Rpx.unit
    height: label.implicitHeight + 6 * Rpx.unit
    radius: height / 2
    color: "transparent"
    border.color: tag.tone
    border.width: 1
    Text {
        id: label
        anchors.centerIn: parent
        text: tag.text
        color: tag.tone
        font.pixelSize: 20 * Rpx.unit
    }
}
