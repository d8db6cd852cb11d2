import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// The settings hub ("/mine/setting"). Phone layouts: one list of five
// sections. Wide desktop layout: a pane header with a back button over a
// category column and the chosen category's rows.
Rectangle {
    id: page
    objectName: "settingPage"
    color: AppTheme.light.background
    property alias model: settings

    readonly property bool wide: DesktopFlags.wideLayout(Window.width)

    SettingPageModel {
        id: settings
        view: page
    }

    Loader {
        objectName: "settingBody"
        anchors.fill: parent
        sourceComponent: page.wide ? desktopBody : phoneBody
    }

    // One row to a route, with the arrow.
    component RouteRow: MineListItem {
        property string route
        tappable: true
        showArrow: true
        onTapped: Router.push(route)
    }
    // A row of the list's height with its text centred and no arrow.
    component CenteredRow: Rectangle {
        id: centred
        property string title
        signal tapped()
        width: parent ? parent.width : 0
        height: 96 * Rpx.unit
        color: centredTap.pressed ? "#ECECEC" : "white"
        PlainText {
            anchors.centerIn: parent
            wrapMode: Text.NoWrap
            text: centred.title
            font.pixelSize: 30 * Rpx.unit
            color: "#1A1A1A"
        }
        MouseArea {
            id: centredTap
            anchors.fill: parent
            onClicked: centred.tapped()
        }
    }

    Component {
        id: phoneBody
        Item {
            objectName: "settingPhoneBody"
            AppTitleBar {
                id: bar
                title: settings.revision, settings.tr("user.setting")
            }
            Flickable {
                anchors.top: bar.bottom
                anchors.bottom: parent.bottom
                width: parent.width
                contentHeight: phoneColumn.height + 60 * Rpx.unit
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                Column {
                    id: phoneColumn
                    width: parent.width
                    MineList {
                        title: settings.revision, settings.tr("user.account")
                        RouteRow {
                            objectName: "settingRowProfile"
                            title: settings.revision, settings.tr("user.personalData")
                            route: "/mine/profile"
                        }
                        RouteRow {
                            objectName: "settingRowSecure"
                            title: settings.revision, settings.tr("user.secure")
                            route: "/mine/secure"
                        }
                    }
                    MineList {
                        title: settings.revision, settings.tr("user.general")
                        topGap: true
                        RouteRow {
                            objectName: "settingRowNotification"
                            title: settings.revision, settings.tr("user.notification")
                            route: "/mine/setting/notification"
                        }
                        RouteRow {
                            objectName: "settingRowDisplay"
                            title: settings.revision, settings.tr("user.appearance")
                            route: "/mine/setting/display"
                        }
                    }
                    MineList {
                        title: settings.revision, settings.tr("user.features")
                        topGap: true
                        RouteRow {
                            objectName: "settingRowCall"
                            title: settings.revision, settings.tr("common.webrtc")
                            route: "/mine/setting/call"
                        }
                    }
                    MineList {
                        title: settings.revision, settings.tr("user.helpAndAbout")
                        topGap: true
                        RouteRow {
                            objectName: "settingRowHelp"
                            title: settings.revision, settings.tr("user.help")
                            route: "/mine/doc"
                        }
                        RouteRow {
                            objectName: "settingRowAbout"
                            title: settings.revision, settings.tr("common.aboutUs")
                            value: settings.versionText
                            route: "/mine/about"
                        }
                    }
                    MineList {
                        topGap: true
                        CenteredRow {
                            objectName: "settingRowSwitchAccount"
                            title: settings.revision, settings.tr("user.switchAccount")
                            onTapped: settings.open("/mine/accounts")
                        }
                        CenteredRow {
                            objectName: "settingRowLogout"
                            title: settings.revision, settings.tr("user.exitLogin")
                            onTapped: settings.confirmLogout()
                        }
                    }
                }
            }
        }
    }

    Component {
        id: desktopBody
        Rectangle {
            id: desk
            objectName: "settingDesktopBody"
            color: "white"

            Rectangle {
                id: header
                objectName: "settingPaneHeader"
                width: parent.width
                height: 56
                color: "white"
                Rectangle {
                    id: backButton
                    objectName: "settingPaneBack"
                    x: 8
                    anchors.verticalCenter: parent.verticalCenter
                    width: 36
                    height: 36
                    radius: 6
                    color: backTap.containsMouse ? AppTheme.light.hoverHighlight : "transparent"
                    ToolTip.visible: backTap.containsMouse
                    ToolTip.delay: 500
                    ToolTip.text: settings.revision, settings.tr("common.back")
                    Text {
                        anchors.centerIn: parent
                        textFormat: Text.PlainText
                        text: "\u2039"
                        font.pixelSize: 30
                        color: AppTheme.light.titleText
                    }
                    MouseArea {
                        id: backTap
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: settings.back()
                    }
                }
                PlainText {
                    anchors.left: backButton.right
                    anchors.leftMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    wrapMode: Text.NoWrap
                    text: settings.revision, settings.tr("user.setting")
                    font.pixelSize: 17
                    font.weight: Font.DemiBold
                    color: AppTheme.light.titleText
                }
                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 0.5
                    color: AppTheme.light.hairline
                }
            }
            Rectangle {
                id: categories
                objectName: "settingCategories"
                anchors.top: header.bottom
                anchors.bottom: parent.bottom
                width: settings.categoryWidth(desk.width)
                color: AppTheme.light.background
                Column {
                    width: parent.width
                    Repeater {
                        model: ["user.account", "user.general", "user.features", "user.helpAndAbout"]
                        delegate: Rectangle {
                            id: category
                            required property int index
                            required property string modelData
                            readonly property bool selected: settings.selectedCategory === index
                            objectName: "settingCategory" + index
                            width: categories.width
                            height: 48
                            color: selected ? "white" : (categoryTap.containsMouse ? "#E6E6E6" : "transparent")
                            Rectangle {
                                visible: category.selected
                                width: 3
                                height: parent.height
                                color: "#07C160"
                            }
                            PlainText {
                                x: 16
                                width: parent.width - 24
                                anchors.verticalCenter: parent.verticalCenter
                                wrapMode: Text.NoWrap
                                elide: Text.ElideRight
                                text: settings.revision, settings.tr(category.modelData)
                                font.pixelSize: 14
                                font.weight: category.selected ? Font.DemiBold : Font.Normal
                                color: AppTheme.light.titleText
                            }
                            MouseArea {
                                id: categoryTap
                                anchors.fill: parent
                                hoverEnabled: true
                                onClicked: settings.selectCategory(category.index)
                            }
                        }
                    }
                }
            }
            Rectangle {
                id: split
                anchors.top: header.bottom
                anchors.bottom: parent.bottom
                anchors.left: categories.right
                width: 0.5
                color: AppTheme.light.hairline
            }
            Flickable {
                objectName: "settingPaneContent"
                anchors.top: header.bottom
                anchors.bottom: parent.bottom
                anchors.left: split.right
                anchors.right: parent.right
                contentHeight: paneLoader.height
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                Loader {
                    id: paneLoader
                    objectName: "settingPane"
                    width: parent.width
                    sourceComponent: [accountPane, generalPane, featurePane][settings.selectedCategory]
                                     || helpPane
                }
            }
        }
    }

    Component {
        id: accountPane
        Column {
            MineList {
                RouteRow {
                    objectName: "settingRowProfile"
                    title: settings.revision, settings.tr("user.personalData")
                    route: "/mine/profile"
                }
                RouteRow {
                    objectName: "settingRowSecure"
                    title: settings.revision, settings.tr("user.secure")
                    route: "/mine/secure"
                }
            }
            MineList {
                topGap: true
                RouteRow {
                    objectName: "settingRowSwitchAccount"
                    title: settings.revision, settings.tr("user.switchAccount")
                    route: "/mine/accounts"
                }
                MineListItem {
                    objectName: "settingRowLogout"
                    title: settings.revision, settings.tr("user.exitLogin")
                    tappable: true
                    onTapped: settings.confirmLogout()
                }
            }
        }
    }
    Component {
        id: generalPane
        MineList {
            RouteRow {
                objectName: "settingRowNotification"
                title: settings.revision, settings.tr("user.notification")
                route: "/mine/setting/notification"
            }
            RouteRow {
                objectName: "settingRowDisplay"
                title: settings.revision, settings.tr("user.appearance")
                route: "/mine/setting/display"
            }
        }
    }
    Component {
        id: featurePane
        MineList {
            RouteRow {
                objectName: "settingRowCall"
                title: settings.revision, settings.tr("common.webrtc")
                route: "/mine/setting/call"
            }
        }
    }
    Component {
        id: helpPane
        MineList {
            RouteRow {
                objectName: "settingRowHelp"
                title: settings.revision, settings.tr("user.help")
                route: "/mine/doc"
            }
            RouteRow {
                objectName: "settingRowAbout"
                title: settings.revision, settings.tr("common.aboutUs")
                value: settings.versionText
                route: "/mine/about"
            }
        }
    }
}
