import QtQuick
import Tessaro

// The common layout of the link pages: a title bar, a round sign, a heading,
// a body text, the address lines and the buttons below.
Rectangle {
    id: page

    property string barTitle
    property string sign
    property color signColor
    property string heading
    property string body
    default property alias details: detailColumn.data
    property alias buttons: buttonColumn.data

    color: AppTheme.light.background

    AppTitleBar {
        id: bar
        title: page.barTitle
    }

    Flickable {
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentHeight: column.height + 96 * Rpx.unit
        clip: true

        Column {
            id: column
            x: 48 * Rpx.unit
            y: 96 * Rpx.unit
            width: parent.width - 96 * Rpx.unit
            spacing: 32 * Rpx.unit

            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 120 * Rpx.unit
                height: width
                radius: width / 2
                color: page.signColor
                Text {
                    anchors.centerIn: parent
                    text: page.sign
                    color: "white"
                    font.pixelSize: 64 * Rpx.unit
                    font.bold: true
                }
            }
            PlainText {
                objectName: "linkHeading"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 36 * Rpx.unit
                font.weight: Font.DemiBold
                color: AppTheme.light.text
                text: page.heading
            }
            PlainText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 28 * Rpx.unit
                color: AppTheme.light.secondaryText
                wrapMode: Text.Wrap
                text: page.body
            }
            Column {
                id: detailColumn
                width: parent.width
                spacing: 12 * Rpx.unit
            }
            Item { width: 1; height: 24 * Rpx.unit }
            Column {
                id: buttonColumn
                width: parent.width
                spacing: 24 * Rpx.unit
            }
        }
    }
}
