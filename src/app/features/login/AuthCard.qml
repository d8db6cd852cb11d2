import QtQuick
import Tessaro

// A white rounded card inset from the sides; its children one below the
// other, each as wide as the card's inside.
Rectangle {
    id: card
    default property alias content: column.data
    property real inset: 40 * Rpx.unit
    readonly property real innerWidth: column.width

    x: inset
    width: parent ? parent.width - 2 * inset : 0
    height: column.implicitHeight + 2 * padding.y
    radius: 28 * Rpx.unit
    color: "white"
    border.color: "#EEF0F2"

    QtObject {
        id: padding
        readonly property real x: 36 * Rpx.unit
        readonly property real y: 40 * Rpx.unit
    }
    Column {
        id: column
        x: padding.x
        y: padding.y
        width: card.width - 2 * padding.x
        spacing: 0
    }
}
