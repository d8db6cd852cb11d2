import QtQuick
import Tessaro

// Call settings ("/mine/setting/call"): the route row (which route calls
// can take with the site's configuration), then the keep-alive and
// full-screen rows, which belong to phone builds and show nothing here.
Rectangle {
    id: page
    objectName: "callSettingPage"
    color: AppTheme.light.background
    property alias model: settings

    AboutPageModel {
        id: settings
        view: page
    }

    AppTitleBar {
        id: bar
        title: settings.revision, settings.tr("common.webrtc")
    }
    MineList {
        anchors.top: bar.bottom
        CallRouteRow {}
        CallKeepAliveNotificationRow {}
        FullScreenIntentRow {}
    }
}
