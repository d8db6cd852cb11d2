import QtQuick
import Tessaro

// Display settings ("/mine/setting/display"): round avatars and the language.
Rectangle {
    id: page
    objectName: "displaySettingPage"
    color: AppTheme.light.background
    property alias model: settings

    AppSettingPageModel {
        id: settings
        view: page
    }

    AppTitleBar {
        id: bar
        title: settings.revision, settings.tr("user.appearance")
    }
    MineList {
        anchors.top: bar.bottom
        MineSwitchItem {
            objectName: "displayCircleAvatar"
            title: settings.revision, settings.tr("user.circleAvatar")
            value: settings.circleAvatar
            onSwitched: on => settings.setCircleAvatar(on)
        }
        MineListItem {
            objectName: "displayLanguageRow"
            title: settings.revision, settings.tr("user.language")
            value: settings.languageLabel
            tappable: true
            showArrow: true
            onTapped: settings.pickLanguage(languageRows)
        }
    }

    // The picker's content: one row per language, the current one checked.
    Component {
        id: languageRows
        Column {
            id: rows
            property var dialog
            objectName: "languageRows"
            width: parent ? parent.width : 0
            Repeater {
                model: settings.languages
                delegate: Item {
                    required property var modelData
                    required property int index
                    objectName: "languageRow_" + modelData.code
                    width: rows.width
                    height: 88 * Rpx.unit
                    Rectangle {
                        visible: index > 0
                        width: parent.width
                        height: 0.5
                        color: AppTheme.light.hairline
                    }
                    PlainText {
                        x: 40 * Rpx.unit
                        anchors.verticalCenter: parent.verticalCenter
                        wrapMode: Text.NoWrap
                        text: modelData.label
                        font.pixelSize: 30 * Rpx.unit
                        color: "#1A1A1A"
                    }
                    Text {
                        objectName: "languageCheck"
                        visible: modelData.code === settings.languageCode
                        anchors.right: parent.right
                        anchors.rightMargin: 40 * Rpx.unit
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        text: "\u2713"
                        color: "#07C160"
                        font.pixelSize: 34 * Rpx.unit
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: if (rows.dialog) rows.dialog.close(modelData.code)
                    }
                }
            }
        }
    }
}
