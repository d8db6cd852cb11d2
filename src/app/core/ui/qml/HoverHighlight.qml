import QtQuick
import Tessaro

// Mouse feedback for desktop lists: while the pointer is over it, a layer of
// highlightColor (with the given corner radius) covers the wrapped content,
// and the cursor is the pointing hand. With highlightEnabled false it never
// highlights and leaves the content's own cursor.
Item {
    id: root
    objectName: "hoverHighlight"

    default property alias content: holder.data
    property real radius: 0
    property color highlightColor: AppTheme.light.hoverHighlight
    property bool highlightEnabled: true
    readonly property bool hovering: highlightEnabled && hover.hovered

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Item {
        id: holder
        anchors.fill: parent
    }
    Rectangle {
        objectName: "hoverLayer"
        anchors.fill: parent
        radius: root.radius
        color: root.highlightColor
        visible: root.hovering
    }
    HoverHandler {
        id: hover
        enabled: root.highlightEnabled
        cursorShape: Qt.PointingHandCursor
    }
}
