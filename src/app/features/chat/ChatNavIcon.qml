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
    HoverHandler { id: hover }
    TapHandler { onTapped: icon.activated() }
    ToolTip.visible: hover.hovered && icon.tip !== ""
    ToolTip.delay: 500
    ToolTip.text: icon.tip
}
