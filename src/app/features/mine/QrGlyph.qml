import QtQuick

// A small QR-code mark: three finder squares and a few modules.
Item {
    id: glyph
    property color color: "#333333"
    readonly property real cell: width / 7

    Repeater {
        model: [[0, 0], [4, 0], [0, 4]]
        delegate: Rectangle {
            required property var modelData
            x: modelData[0] * glyph.cell
            y: modelData[1] * glyph.cell
            width: 3 * glyph.cell
            height: width
            color: "transparent"
            border.width: Math.max(1, glyph.cell * 0.7)
            border.color: glyph.color
        }
    }
    Repeater {
        model: [[4, 4], [6, 4], [5, 5], [4, 6], [6, 6]]
        delegate: Rectangle {
            required property var modelData
            x: modelData[0] * glyph.cell
            y: modelData[1] * glyph.cell
            width: glyph.cell
            height: width
            color: glyph.color
        }
    }
}
