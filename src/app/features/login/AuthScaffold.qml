import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// The whole sign-in screen: the backdrop, a top row with the round back
// button (when backVisible) and the language chip, the children in one
// scrolling column, and the footer near the bottom.
Item {
    id: scaffold
    property string footer
    property bool backVisible: false
    default property alias content: column.data
    signal back()

    AuthBackdrop {
        anchors.fill: parent
    }
    Flickable {
        id: flick
        anchors.fill: parent
        anchors.topMargin: topRow.height + topRow.y
        anchors.bottomMargin: footerText.height + 24 * Rpx.unit
        contentWidth: width
        contentHeight: column.implicitHeight + 40 * Rpx.unit
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        Column {
            id: column
            width: flick.width
        }
    }
    Item {
        id: topRow
        y: 20 * Rpx.unit
        width: parent.width
        height: 72 * Rpx.unit
        Rectangle {
            objectName: "authBackButton"
            visible: scaffold.backVisible
            x: 30 * Rpx.unit
            anchors.verticalCenter: parent.verticalCenter
            width: 68 * Rpx.unit
            height: width
            radius: width / 2
            color: "white"
            border.color: "#E3E6E9"
            Image {
                anchors.centerIn: parent
                width: 36 * Rpx.unit
                height: width
                sourceSize: Qt.size(48, 48)
                source: "qrc:/assets/icons/auth_back_dark.svg"
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: scaffold.back()
            }
        }
        AuthLanguageChip {
            anchors.right: parent.right
            anchors.rightMargin: 30 * Rpx.unit
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    AuthFooter {
        id: footerText
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20 * Rpx.unit
        width: parent.width
        footer: scaffold.footer
    }
}
