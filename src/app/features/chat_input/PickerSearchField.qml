import QtQuick
import Tessaro

// The rounded grey search field of a picker sheet, with its hint.
Rectangle {
    id: box
    property string hint
    readonly property alias text: search.text

    x: 30 * Rpx.unit
    width: (parent ? parent.width : 0) - 60 * Rpx.unit
    height: 64 * Rpx.unit
    radius: height / 2
    color: "#FFF2F2F2"
    Image {
        id: searchIcon
        x: 20 * Rpx.unit
        anchors.verticalCenter: parent.verticalCenter
        width: 30 * Rpx.unit
        height: width
        sourceSize: Qt.size(width * 2, height * 2)
        source: "qrc:/assets/icons/search-grey.svg"
    }
    TextInput {
        id: search
        objectName: "pickerSearch"
        anchors.left: searchIcon.right
        anchors.leftMargin: 12 * Rpx.unit
        anchors.right: parent.right
        anchors.rightMargin: 20 * Rpx.unit
        anchors.verticalCenter: parent.verticalCenter
        font.pixelSize: 28 * Rpx.unit
        clip: true
        PlainText {
            visible: search.text === ""
            anchors.verticalCenter: parent.verticalCenter
            text: box.hint
            color: "#FFAAAAAA"
            font.pixelSize: 28 * Rpx.unit
        }
    }
}
