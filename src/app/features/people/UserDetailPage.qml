import QtQuick
import Tessaro

// Stub of the user detail page (its own screen replaces this file); embedded
// in the desktop contacts pane it can ask to be closed.
Rectangle {
    id: page
    objectName: "userDetailPage"

    property string userId
    property string groupId
    property bool embedded: false
    signal closeRequested()

    color: AppTheme.light.background
    AppTitleBar {
        id: bar
        title: "UserDetailPage"
        showBack: !page.embedded && Router.canPop
    }
    PlainText {
        anchors.top: bar.bottom
        anchors.topMargin: 40 * Rpx.unit
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: page.userId
        font.pixelSize: 30 * Rpx.unit
    }
}
