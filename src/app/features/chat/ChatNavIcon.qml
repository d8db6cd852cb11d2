import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// One icon of the desktop chat bar, with its tooltip after 500 ms.
Item {
    id: icon

    property string glyph
    property string tip
    signal activated()

    width: 28
    height: 28

    Text {
        anchors.centerIn: parent
        text: icon.glyph
        font.pixelSize: 20
        color: hover.hovered ? AppTheme.light.primary : "#FF555555"
    }
    // A tap opens what the icon names (the call menu lies right under it),
    // so its tooltip stays away until the pointer leaves and comes back.
    property bool tipDismissed: false

    HoverHandler {
        id: hover
        onHoveredChanged: if (!hovered) icon.tipDismissed = false
    }
    TapHandler {
        onTapped: {
            icon.tipDismissed = true
            icon.activated()
        }
    }
    ToolTip.visible: hover.hovered && icon.tip !== "" && !icon.tipDismissed
    ToolTip.delay: 500
    ToolTip.text: icon.tip
}
