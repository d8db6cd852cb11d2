import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// The "+" button and its menu under it: the rows the run mode, the group
// switch and the desktop flag allow for this list. On the desktop it is the
// window's own context menu at desktop scale; on a phone the dark pop-up.
Item {
    id: addMenu
    objectName: "shellAddMenu"

    required property HomeShellModel shell
    property string listKey: "message"
    property color iconColor: AppTheme.light.text
    property real iconSize: 44 * Rpx.unit
    property string tooltip: ""

    readonly property var rows: shell && shell.revision >= 0 ? shell.addMenuRows(listKey) : []

    implicitWidth: iconSize + 16
    implicitHeight: iconSize + 16

    Image {
        anchors.centerIn: parent
        source: "qrc:/assets/icons/add.svg"
        sourceSize: Qt.size(addMenu.iconSize, addMenu.iconSize)
    }
    MouseArea {
        anchors.fill: parent
        onClicked: {
            if (DesktopFlags.desktopFeatures)
                addMenu.shell.openAddMenu(addMenu, addMenu.listKey)
            else
                menu.open()
        }
    }
    Popup {
        id: menu
        objectName: "shellAddMenuPopup"
        y: addMenu.height
        x: addMenu.width - width
        // Escape reaches only a popup that holds the focus; the margins keep
        // it inside the window.
        focus: true
        margins: 8
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        padding: 0
        background: Rectangle {
            color: "#4C4C4C"
            radius: 8
        }
        contentItem: Column {
            Repeater {
                model: addMenu.rows
                delegate: Rectangle {
                    objectName: "shellAddRow_" + modelData.name
                    width: 300 * Rpx.unit
                    height: 96 * Rpx.unit
                    color: rowArea.containsMouse ? "#5C5C5C" : "transparent"
                    Text {
                        anchors.left: parent.left
                        anchors.leftMargin: 32 * Rpx.unit
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData.icon + "  " + modelData.label
                        color: "white"
                        font.pixelSize: 28 * Rpx.unit
                    }
                    MouseArea {
                        id: rowArea
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: {
                            menu.close()
                            addMenu.shell.chooseAction(modelData.name)
                        }
                    }
                }
            }
        }
    }
}
