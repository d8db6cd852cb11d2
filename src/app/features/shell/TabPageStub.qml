import QtQuick
import Tessaro

// The body of a tab page whose screen has not landed yet: its name over a
// scrollable area, so the shell's layouts can be seen and tried.
Flickable {
    id: stub
    property string pageName
    property string detail

    objectName: pageName + "Flick"
    clip: true
    contentWidth: width
    contentHeight: Math.max(height * 3, 600)

    Column {
        width: stub.width
        topPadding: 40 * Rpx.unit
        spacing: 16 * Rpx.unit
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: stub.pageName
            color: AppTheme.light.secondaryText
            font.pixelSize: 30 * Rpx.unit
        }
        PlainText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: stub.detail
            color: AppTheme.light.hint
            font.pixelSize: 24 * Rpx.unit
        }
    }
}
