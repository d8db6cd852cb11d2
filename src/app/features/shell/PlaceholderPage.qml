import QtQuick
import Tessaro

// A feature with a route and no screen yet: its title, a construction sign
// and where it stands.
Rectangle {
    id: page
    objectName: "placeholderPage"

    property string title
    property string legacyPath
    property string note

    color: AppTheme.light.background

    AppTitleBar {
        id: bar
        title: page.title
    }
    Column {
        anchors.centerIn: parent
        width: parent.width - 80 * Rpx.unit
        spacing: 24 * Rpx.unit
        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            source: "qrc:/assets/icons/construction.svg"
            sourceSize: Qt.size(120 * Rpx.unit, 120 * Rpx.unit)
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "待实现"
            font.pixelSize: 34 * Rpx.unit
            color: AppTheme.light.text
        }
        PlainText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "对应老端：" + page.legacyPath
            color: AppTheme.light.secondaryText
            font.pixelSize: 26 * Rpx.unit
        }
        PlainText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "计划：" + page.note
            color: AppTheme.light.secondaryText
            font.pixelSize: 26 * Rpx.unit
        }
    }
}
