import QtQuick
import Tessaro

// A label over its field.
Column {
    id: row
    property string label
    default property alias field: holder.data
    width: parent ? parent.width : 0
    bottomPadding: 28 * Rpx.unit
    spacing: 12 * Rpx.unit

    Text {
        textFormat: Text.PlainText
        text: row.label
        color: "#333333"
        font.pixelSize: 26 * Rpx.unit
        font.weight: Font.Medium
    }
    Item {
        id: holder
        width: row.width
        height: childrenRect.height
    }
}
