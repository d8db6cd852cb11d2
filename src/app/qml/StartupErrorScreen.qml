import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// What the main window shows when it cannot start. Its texts are built in
// (English, or Chinese on a Chinese system): the translation tables may be
// what failed.
Window {
    id: root
    objectName: "startupErrorScreen"

    property bool chinese: false
    // The technical reason, as logged.
    property string detail: ""

    width: 1200
    height: 800
    title: "Tessaro"
    color: AppTheme.light.background

    Column {
        anchors.centerIn: parent
        width: Math.max(0, Math.min(root.width - 48, 560))
        spacing: 16

        Text {
            objectName: "startupErrorTitle"
            width: parent.width
            text: root.chinese ? "Tessaro 无法启动" : "Tessaro could not start"
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: AppTheme.light.text
            font.pixelSize: 22
            font.weight: Font.DemiBold
        }
        Text {
            width: parent.width
            text: root.chinese ? "请退出后重新打开。如果问题仍然存在，请把下面这段说明发给管理员。"
                               : "Please quit and open it again. If this keeps happening, send the text below to your administrator."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: AppTheme.light.secondaryText
            font.pixelSize: 15
        }
        Text {
            objectName: "startupError"
            width: parent.width
            text: root.detail
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: AppTheme.light.error
            font.pixelSize: 13
        }
        Button {
            id: quit
            objectName: "quitButton"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 160
            text: root.chinese ? "退出" : "Quit"
            onClicked: root.close()
            contentItem: Text {
                text: quit.text
                color: AppTheme.light.onPrimary
                font.pixelSize: 15
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                implicitHeight: 40
                radius: 6
                color: quit.down ? Qt.darker(AppTheme.light.primary, 1.15) : AppTheme.light.primary
            }
        }
    }
}
