import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// A round icon button of the music pages with a tooltip.
AbstractButton {
    id: button

    property url iconSource
    property real iconSize: 48
    property string tip

    width: (iconSize + 24) * Rpx.unit
    height: width
    hoverEnabled: true
    ToolTip.visible: hovered && tip.length > 0
    ToolTip.text: tip
    ToolTip.delay: 500
    // The tip is one for the whole window: a button that goes lets go of it,
    // or the tip reads the button after it went.
    Component.onDestruction: {
        if (ToolTip.toolTip.parent === button)
            ToolTip.toolTip.parent = null
    }
    background: Rectangle {
        radius: width / 2
        color: button.hovered ? "#14000000" : "transparent"
    }
    contentItem: Item {
        Image {
            anchors.centerIn: parent
            width: button.iconSize * Rpx.unit
            height: width
            sourceSize: Qt.size(width * 2, height * 2)
            source: button.iconSource
        }
    }
}
