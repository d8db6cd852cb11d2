import QtQuick
import Tessaro

// The detail pages' placeholder while nothing is there yet.
Flickable {
    id: skeleton

    property int rows: 6

    contentHeight: column.height
    interactive: false

    Column {
        id: column
        x: 32 * Rpx.unit
        y: 32 * Rpx.unit
        width: skeleton.width - 64 * Rpx.unit
        spacing: 24 * Rpx.unit
        Row {
            spacing: 24 * Rpx.unit
            Rectangle { width: 200 * Rpx.unit; height: 200 * Rpx.unit; radius: 16 * Rpx.unit; color: "#F0F0F0" }
            Column {
                spacing: 18 * Rpx.unit
                Rectangle { width: column.width - 224 * Rpx.unit; height: 34 * Rpx.unit; radius: 6 * Rpx.unit; color: "#F0F0F0" }
                Rectangle { width: 200 * Rpx.unit; height: 24 * Rpx.unit; radius: 6 * Rpx.unit; color: "#F0F0F0" }
            }
        }
        Item { width: 1; height: 12 * Rpx.unit }
        Repeater {
            model: skeleton.rows
            Row {
                spacing: 24 * Rpx.unit
                Rectangle { width: 28 * Rpx.unit; height: 28 * Rpx.unit; radius: 6 * Rpx.unit; color: "#F0F0F0" }
                Column {
                    spacing: 12 * Rpx.unit
                    // The rows outlive the column for a moment when the page goes.
                    Rectangle { width: column ? column.width - 52 * Rpx.unit : 0; height: 26 * Rpx.unit; radius: 6 * Rpx.unit; color: "#F0F0F0" }
                    Rectangle { width: 220 * Rpx.unit; height: 22 * Rpx.unit; radius: 6 * Rpx.unit; color: "#F0F0F0" }
                }
            }
        }
    }
}
