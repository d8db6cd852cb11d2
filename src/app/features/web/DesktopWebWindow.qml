import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// The page of the web window: a strip of tab chips, then the tabs' pages
// stacked, only the active one visible. Each page lives as long as its tab.
Rectangle {
    id: window
    objectName: "desktopWebWindow"

    property WebTabsController tabs: null
    // Tab pages by tab id.
    property var pages: ({})

    color: "white"

    Component {
        id: pageComponent
        WebTabPage {
            anchors.fill: parent
            onPageTitleReported: (tabId, title) => window.tabs.setPageTitle(tabId, title)
            onNewTabRequested: address => window.tabs.open("", address)
        }
    }

    function syncPages() {
        if (!tabs)
            return
        const list = tabs.tabs
        const alive = {}
        for (let i = 0; i < list.length; ++i) {
            const id = list[i].id
            alive[id] = true
            if (!pages[id])
                pages[id] = pageComponent.createObject(stack, { tabId: id, url: list[i].url })
        }
        for (const id in pages) {
            if (!alive[id]) {
                pages[id].destroy()
                delete pages[id]
            }
        }
        for (const id in pages)
            pages[id].visible = Number(id) === tabs.activeId
    }

    Component.onCompleted: syncPages()
    Connections {
        target: window.tabs
        function onChanged() { window.syncPages() }
    }

    Rectangle {
        id: bar
        objectName: "webTabBar"
        visible: window.tabs && !window.tabs.isEmpty
        width: parent.width
        height: 38
        color: "#F2F2F2"

        ListView {
            anchors.fill: parent
            anchors.leftMargin: 6
            orientation: ListView.Horizontal
            spacing: 4
            clip: true
            model: window.tabs ? window.tabs.tabs : []
            delegate: Rectangle {
                id: chip
                objectName: "webTabChip"
                required property var modelData
                readonly property bool active: window.tabs && modelData.id === window.tabs.activeId
                y: 4
                width: 180
                height: 34
                radius: 6
                color: active ? "white" : "transparent"

                MouseArea {
                    anchors.fill: parent
                    onClicked: window.tabs.activate(chip.modelData.id)
                }
                PlainText {
                    objectName: "webTabName"
                    anchors.left: parent.left
                    anchors.leftMargin: 10
                    anchors.right: close.left
                    anchors.rightMargin: 4
                    anchors.verticalCenter: parent.verticalCenter
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 13
                    font.weight: chip.active ? Font.DemiBold : Font.Normal
                    color: chip.active ? "#222222" : "#777777"
                    text: chip.modelData.name
                }
                Rectangle {
                    id: close
                    objectName: "webTabClose"
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    width: 18
                    height: 18
                    radius: 9
                    color: closeArea.containsMouse ? "#DDDDDD" : "transparent"
                    Text {
                        anchors.centerIn: parent
                        text: "\u00D7"
                        font.pixelSize: 14
                        color: "#666666"
                    }
                    MouseArea {
                        id: closeArea
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: window.tabs.close(chip.modelData.id)
                    }
                    ToolTip.visible: closeArea.containsMouse
                    ToolTip.text: TessaroAppState.i18n.revision >= 0 ? TessaroAppState.i18n.text("webview.closeTab") : ""
                }
            }
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: "#E0E0E0"
        }
    }

    Item {
        id: stack
        objectName: "webTabPages"
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
    }
}
