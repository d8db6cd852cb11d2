import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// A row with a switch at its right end. It keeps no state: the switch shows
// `value` and a tap asks for the other state through `switched`.
Rectangle {
    id: row
    property string label
    property bool value: false
    property bool divider: true
    signal switched(bool on)

    width: parent ? parent.width : 0
    height: 112 * Rpx.unit
    color: "white"

    PlainText {
        x: 30 * Rpx.unit
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width - x - toggle.width - 60 * Rpx.unit
        elide: Text.ElideRight
        text: row.label
        color: "#1A1A1A"
        font.pixelSize: 30 * Rpx.unit
    }
    Switch {
        id: toggle
        objectName: "chatInfoSwitch"
        anchors.right: parent.right
        anchors.rightMargin: 24 * Rpx.unit
        anchors.verticalCenter: parent.verticalCenter
        checkable: false
        checked: row.value
        padding: 0
        onClicked: row.switched(!row.value)
    }
    Rectangle {
        visible: row.divider
        anchors.bottom: parent.bottom
        x: 30 * Rpx.unit
        width: parent.width - x
        height: 0.5
        color: AppTheme.light.hairline
    }
}
