import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// "/login/qrlogin?token=…": confirm the sign-in of the desktop that showed
// the scanned code.
Rectangle {
    id: page
    objectName: "qrLoginPage"
    property string token: ""
    property alias model: vm
    color: "white"

    QrConfirmViewModel {
        id: vm
        token: page.token
    }
    Component.onCompleted: Qt.callLater(vm.shown)

    Column {
        width: parent.width - 80 * Rpx.unit
        x: 40 * Rpx.unit
        Item { width: 1; height: 300 * Rpx.unit }
        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 150 * Rpx.unit
            height: width
            sourceSize: Qt.size(192, 192)
            source: "qrc:/assets/icons/auth_desktop.svg"
        }
        Item { width: 1; height: 40 * Rpx.unit }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: vm.revision >= 0 ? vm.tr("user.confirmQrlogin") : ""
            color: "#888888"
            font.pixelSize: 28 * Rpx.unit
        }
        Item { width: 1; height: 60 * Rpx.unit }
        Rectangle {
            objectName: "qrConfirmButton"
            width: parent.width
            height: 90 * Rpx.unit
            radius: 12 * Rpx.unit
            color: vm.busy ? "#8FDDB4" : "#07C160"
            Text {
                visible: !vm.busy
                anchors.centerIn: parent
                textFormat: Text.PlainText
                text: vm.revision >= 0 ? vm.tr("user.login") : ""
                color: "white"
                font.pixelSize: 30 * Rpx.unit
            }
            BusyIndicator {
                visible: vm.busy
                running: vm.busy
                anchors.centerIn: parent
                width: 34 * Rpx.unit
                height: width
                palette.dark: "white"
            }
            MouseArea {
                anchors.fill: parent
                enabled: !vm.busy
                onClicked: vm.login()
            }
        }
        Item { width: 1; height: 30 * Rpx.unit }
        Rectangle {
            objectName: "qrCancelButton"
            width: parent.width
            height: 90 * Rpx.unit
            radius: 12 * Rpx.unit
            color: "white"
            border.color: "#D5D8DC"
            Text {
                anchors.centerIn: parent
                textFormat: Text.PlainText
                text: vm.revision >= 0 ? vm.tr("common.cancel") : ""
                color: "#1A1A1A"
                font.pixelSize: 30 * Rpx.unit
            }
            MouseArea {
                anchors.fill: parent
                onClicked: vm.cancel()
            }
        }
    }
}
