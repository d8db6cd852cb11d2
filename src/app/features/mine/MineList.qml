import QtQuick
import Tessaro

// One grouped section of rows: an optional 16 rpx gap, an optional heading,
// then the rows with a hairline after every row but the last (a row that
// shows nothing still gets its hairline). Rows stretch to the full width.
Item {
    id: list
    objectName: "mineList"

    property string title
    property bool topGap: false
    property real dividerIndent: 30
    property real margin: 0
    default property alias rows: body.data

    // The rows in order (a Repeater inside the section is not a row).
    readonly property var rowItems: {
        var out = []
        for (var i = 0; i < body.children.length; ++i) {
            var child = body.children[i]
            if (String(child).indexOf("QQuickRepeater") !== 0)
                out.push(child)
        }
        return out
    }

    width: parent ? parent.width : 0
    implicitHeight: column.implicitHeight
    height: implicitHeight

    Column {
        id: column
        x: list.margin * Rpx.unit
        width: list.width - 2 * list.margin * Rpx.unit
        Item {
            width: 1
            height: list.topGap ? 16 * Rpx.unit : 0
        }
        Item {
            objectName: "mineListTitle"
            visible: list.title.length > 0
            width: parent.width
            height: visible ? 64 * Rpx.unit : 0
            PlainText {
                x: 30 * Rpx.unit
                width: parent.width - 60 * Rpx.unit
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 12 * Rpx.unit
                wrapMode: Text.NoWrap
                elide: Text.ElideRight
                text: list.title
                font.pixelSize: 26 * Rpx.unit
                color: AppTheme.light.secondaryText
            }
        }
        Column {
            id: body
            width: parent.width
        }
    }

    Repeater {
        model: Math.max(0, list.rowItems.length - 1)
        delegate: Rectangle {
            required property int index
            readonly property Item row: list ? list.rowItems[index] || null : null
            objectName: "mineListDivider"
            // The ids may be gone first while the section is torn down.
            readonly property real indent: list ? list.dividerIndent * Rpx.unit : 0
            x: (column ? column.x : 0) + indent
            y: row && column && body ? column.y + body.y + row.y + row.height - height : 0
            width: Math.max(0, (column ? column.width : 0) - indent)
            height: 0.5
            color: AppTheme.light.hairline
        }
    }
}
