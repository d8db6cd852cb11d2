import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// A warning with a blacklist switch: OK closes the sheet with the switch's
// position, cancel with nothing. The switch starts off every time.
Column {
    id: sheetRoot
    objectName: "blacklistSheet"
    property var sheet
    property string message
    property string switchLabel
    property string cancelLabel
    property string okLabel

    width: parent ? parent.width : 0
    topPadding: 40 * Rpx.unit
    bottomPadding: 40 * Rpx.unit
    spacing: 30 * Rpx.unit

    Rectangle {
        anchors.horizontalCenter: parent.horizontalCenter
        width: 60 * Rpx.unit
        height: width
        radius: width / 2
        color: "transparent"
        border.color: "#F37B1D"
        border.width: 3 * Rpx.unit
        Text {
            anchors.centerIn: parent
            text: "!"
            font.bold: true
            font.pixelSize: 36 * Rpx.unit
            color: "#F37B1D"
        }
    }
    Text {
        width: parent.width - 80 * Rpx.unit
        anchors.horizontalCenter: parent.horizontalCenter
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: sheetRoot.message
        font.pixelSize: 30 * Rpx.unit
        color: "#333333"
    }
    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 20 * Rpx.unit
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: sheetRoot.switchLabel
            font.pixelSize: 28 * Rpx.unit
            color: "#666666"
        }
        Switch {
            id: blackSwitch
            objectName: "blacklistSwitch"
            anchors.verticalCenter: parent.verticalCenter
            checked: false
        }
    }
    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 60 * Rpx.unit
        Button {
            objectName: "blacklistCancel"
            onClicked: sheetRoot.sheet.closeEmpty()
            contentItem: Text {
                text: sheetRoot.cancelLabel
                color: "#333333"
                font.pixelSize: 28 * Rpx.unit
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                implicitWidth: 160 * Rpx.unit
                implicitHeight: 64 * Rpx.unit
                radius: 8 * Rpx.unit
                color: "#F2F2F2"
                border.color: "#DDDDDD"
            }
        }
        Button {
            objectName: "blacklistOk"
            onClicked: sheetRoot.sheet.close(blackSwitch.checked)
            contentItem: Text {
                text: sheetRoot.okLabel
                color: "white"
                font.pixelSize: 28 * Rpx.unit
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                implicitWidth: 160 * Rpx.unit
                implicitHeight: 64 * Rpx.unit
                radius: 8 * Rpx.unit
                color: "#39B54A"
            }
        }
    }
}
