import QtQuick
import Tessaro

// A row of the chat information page: the label, an optional value on one
// line, a chevron; the whole row reacts to a tap.
Rectangle {
    id: row
    property string label
    property string value
    property bool danger: false
    property bool centred: false
    property bool divider: true
    signal tapped()

    width: parent ? parent.width : 0
    height: 112 * Rpx.unit
    color: area.pressed ? "#F2F2F2" : "white"

    PlainText {
        id: labelText
        visible: !row.centred
        x: 30 * Rpx.unit
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, parent.width * 0.5)
        elide: Text.ElideRight
        text: row.label
        color: "#1A1A1A"
        font.pixelSize: 30 * Rpx.unit
    }
    PlainText {
        objectName: "chatInfoRowValue"
        visible: !row.centred && row.value.length > 0
        anchors.left: labelText.right
        anchors.leftMargin: 24 * Rpx.unit
        anchors.right: chevron.left
        anchors.rightMargin: 12 * Rpx.unit
        anchors.verticalCenter: parent.verticalCenter
        horizontalAlignment: Text.AlignRight
        wrapMode: Text.NoWrap
        maximumLineCount: 1
        elide: Text.ElideRight
        text: row.value.replace(/\s+/g, " ")
        color: "#999999"
        font.pixelSize: 28 * Rpx.unit
    }
    Image {
        id: chevron
        visible: !row.centred
        anchors.right: parent.right
        anchors.rightMargin: 24 * Rpx.unit
        anchors.verticalCenter: parent.verticalCenter
        width: 32 * Rpx.unit
        height: width
        sourceSize: Qt.size(48, 48)
        source: "qrc:/assets/icons/chevron-right.svg"
        opacity: 0.5
    }
    PlainText {
        visible: row.centred
        anchors.centerIn: parent
        text: row.label
        color: row.danger ? "#E54D42" : "#1A1A1A"
        font.pixelSize: 30 * Rpx.unit
    }
    Rectangle {
        visible: row.divider
        anchors.bottom: parent.bottom
        x: 30 * Rpx.unit
        width: parent.width - x
        height: 0.5
        color: AppTheme.light.hairline
    }
    MouseArea {
        id: area
        anchors.fill: parent
        onClicked: row.tapped()
    }
}
