import QtQuick
import Tessaro

// A label in the brand green that acts on a tap.
HoverHighlight {
    id: link
    property string label
    property real fontSize: 26 * Rpx.unit
    signal tapped()
    radius: 6
    implicitWidth: text.implicitWidth + 8
    implicitHeight: text.implicitHeight + 8
    Text {
        id: text
        x: 4
        y: 4
        width: link.width - 8
        elide: Text.ElideRight
        textFormat: Text.PlainText
        text: link.label
        color: "#07C160"
        font.pixelSize: link.fontSize
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: link.tapped()
    }
}
