import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// Shown while the session starts: the logo and a spinner on white. The
// session guard replaces it as soon as the session is ready.
Rectangle {
    objectName: "splashPage"
    color: "white"

    Column {
        anchors.centerIn: parent
        spacing: 48 * Rpx.unit
        Image {
            objectName: "splashLogo"
            anchors.horizontalCenter: parent.horizontalCenter
            source: "qrc:/assets/images/logo.png"
            width: 180 * Rpx.unit
            height: width
            fillMode: Image.PreserveAspectFit
            smooth: true
        }
        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            running: true
            width: 64 * Rpx.unit
            height: width
        }
    }
}
