import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// The full-width action button. While busy it takes no taps, turns pale and
// shows a white spinner instead of its label.
Rectangle {
    id: button
    property string label
    property bool busy: false
    property color backgroundColor: "#07C160"
    property color labelColor: "white"
    signal tapped()

    width: parent ? parent.width : 0
    height: 92 * Rpx.unit
    radius: 18 * Rpx.unit
    color: busy ? Qt.lighter(backgroundColor, 1.45) : (area.pressed ? Qt.darker(backgroundColor, 1.08) : backgroundColor)

    Text {
        visible: !button.busy
        anchors.centerIn: parent
        textFormat: Text.PlainText
        text: button.label
        color: button.labelColor
        font.pixelSize: 32 * Rpx.unit
        font.weight: Font.DemiBold
    }
    BusyIndicator {
        objectName: "authButtonSpinner"
        visible: button.busy
        running: button.busy
        anchors.centerIn: parent
        width: 48 * Rpx.unit
        height: width
        palette.dark: "white"
    }
    MouseArea {
        id: area
        objectName: "authButtonArea"
        anchors.fill: parent
        enabled: !button.busy
        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: button.tapped()
    }
}
