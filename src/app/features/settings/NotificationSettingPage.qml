import QtQuick
import Tessaro

// Notification settings ("/mine/setting/notification"): the new-message
// sound and vibration switches.
Rectangle {
    id: page
    objectName: "notificationSettingPage"
    color: AppTheme.light.background
    property alias model: settings

    AppSettingPageModel {
        id: settings
        view: page
    }

    AppTitleBar {
        id: bar
        title: settings.revision, settings.tr("user.notification")
    }
    MineList {
        anchors.top: bar.bottom
        title: settings.revision, settings.tr("user.newMessage")
        topGap: true
        MineSwitchItem {
            objectName: "notificationVoice"
            title: settings.revision, settings.tr("user.voice")
            value: settings.voice
            onSwitched: on => settings.setVoice(on)
        }
        MineSwitchItem {
            objectName: "notificationVibrate"
            title: settings.revision, settings.tr("user.vibration")
            value: settings.vibrate
            onSwitched: on => settings.setVibrate(on)
        }
    }
}
