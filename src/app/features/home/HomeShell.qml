import QtQuick
import QtQuick.Layouts
import Tessaro

// The screen of "/": the signed-in home. On the wide desktop layout the
// three-column frame; otherwise the phone screen with the title bar of the
// selected tab, the four tab pages (each made on its first showing, then
// kept alive, so it keeps its scroll position) and the tab bar with the
// unread badge. The selected tab lives in the window (HomeTabIndex), so
// crossing 900 px keeps it.
Item {
    id: home
    objectName: "homeShell"

    readonly property bool wide: DesktopFlags.wideLayout(Window.width)
    property bool firstFrameDone: false

    HomeShellModel { id: shellModel }

    Loader {
        anchors.fill: parent
        sourceComponent: home.wide ? frameComponent : narrowComponent
    }
    Component {
        id: frameComponent
        DesktopFrame { routed: false }
    }
    Component {
        id: narrowComponent
        Rectangle {
            id: narrow
            objectName: "homeNarrow"
            color: AppTheme.light.background

            readonly property var tab: shellModel.tabs.length > shellModel.currentIndex
                                       ? shellModel.tabs[shellModel.currentIndex] : null

            Rectangle {
                id: titleBar
                objectName: "homeTitleBar"
                visible: shellModel.currentKey !== "mine"
                width: parent.width
                height: visible ? Rpx.statusBarHeight + Rpx.customBarHeight : 0
                color: shellModel.currentKey === "compass" ? "white" : AppTheme.light.background
                OverlayKeepOut { anchors.fill: parent }
                Text {
                    anchors.centerIn: parent
                    anchors.verticalCenterOffset: Rpx.statusBarHeight / 2
                    text: narrow.tab ? narrow.tab.title : ""
                    font.pixelSize: 34 * Rpx.unit
                    font.bold: true
                    color: AppTheme.light.titleText
                }
                Row {
                    anchors.right: parent.right
                    anchors.rightMargin: 16 * Rpx.unit
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.verticalCenterOffset: Rpx.statusBarHeight / 2
                    spacing: 8 * Rpx.unit
                    Item {
                        objectName: "homeSearchButton"
                        visible: narrow.tab && narrow.tab.showsSearch
                        width: 64 * Rpx.unit
                        height: width
                        Image {
                            anchors.centerIn: parent
                            source: "qrc:/assets/icons/search.svg"
                            sourceSize: Qt.size(44 * Rpx.unit, 44 * Rpx.unit)
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: Router.push(shellModel.searchLocation(shellModel.currentKey))
                        }
                    }
                    ShellAddMenu {
                        visible: narrow.tab && narrow.tab.showsAddMenu
                        shell: shellModel
                        listKey: shellModel.currentKey
                    }
                }
                Rectangle {
                    visible: shellModel.currentKey !== "compass"
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 0.5
                    color: AppTheme.light.hairline
                }
            }
            StackLayout {
                id: pages
                objectName: "homePages"
                anchors.top: titleBar.bottom
                anchors.bottom: tabBar.top
                width: parent.width
                currentIndex: shellModel.currentIndex
                TabPageLoader {
                    objectName: "homeTabPage_message"
                    shown: shellModel.currentKey === "message"
                    sourceComponent: ConversationListPage {}
                }
                TabPageLoader {
                    objectName: "homeTabPage_contacts"
                    shown: shellModel.currentKey === "contacts"
                    page: "../contacts/ContactsPage.qml"
                }
                TabPageLoader {
                    objectName: "homeTabPage_compass"
                    shown: shellModel.currentKey === "compass"
                    page: "../news/CompassPage.qml"
                }
                TabPageLoader {
                    objectName: "homeTabPage_mine"
                    shown: shellModel.currentKey === "mine"
                    page: "../mine/MinePage.qml"
                }
            }
            Rectangle {
                id: tabBar
                objectName: "homeTabBar"
                anchors.bottom: parent.bottom
                anchors.bottomMargin: Rpx.bottomSafeHeight
                width: parent.width
                height: 100 * Rpx.unit
                color: "#F7F7F7"
                Rectangle {
                    width: parent.width
                    height: 0.5
                    color: AppTheme.light.hairline
                }
                Row {
                    anchors.fill: parent
                    Repeater {
                        model: shellModel.tabs
                        delegate: Item {
                            objectName: "homeTab_" + modelData.key
                            readonly property bool current: index === shellModel.currentIndex
                            width: tabBar.width / 4
                            height: tabBar.height
                            Image {
                                id: tabIcon
                                anchors.horizontalCenter: parent.horizontalCenter
                                y: 12 * Rpx.unit
                                source: parent.current ? modelData.activeIcon : modelData.icon
                                sourceSize: Qt.size(48 * Rpx.unit, 48 * Rpx.unit)
                            }
                            Text {
                                anchors.horizontalCenter: parent.horizontalCenter
                                anchors.top: tabIcon.bottom
                                anchors.topMargin: 4 * Rpx.unit
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                text: modelData.buttonText
                                color: parent.current ? AppTheme.light.brandGreen : "#8A8A8A"
                                font.pixelSize: 20 * Rpx.unit
                            }
                            UnreadBadge {
                                objectName: "homeUnreadBadge_" + modelData.key
                                x: tabIcon.x + tabIcon.width + 10 - width / 2
                                y: tabIcon.y - 5
                                text: modelData.key === "message" ? shellModel.badgeText : ""
                            }
                            MouseArea {
                                anchors.fill: parent
                                onClicked: shellModel.currentIndex = index
                            }
                        }
                    }
                }
            }
        }
    }

    // The start-up tasks after the home screen's first frame, on either layout.
    Connections {
        target: home.Window.window
        enabled: !home.firstFrameDone
        function onFrameSwapped() {
            if (home.firstFrameDone)
                return
            home.firstFrameDone = true
            shellModel.firstFrameShown()
        }
    }
}
