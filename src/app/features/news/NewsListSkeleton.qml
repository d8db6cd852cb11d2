import QtQuick
import Tessaro

// The grey placeholder while nothing is loaded: 2 cards of 2 rows.
Flickable {
    id: skeleton
    contentHeight: column.implicitHeight
    boundsBehavior: Flickable.DragOverBounds
    objectName: "newsListSkeleton"

    component Block: Rectangle { color: "#F0F0F0" }

    Column {
        id: column
        y: 12 * Rpx.unit
        width: skeleton.width
        spacing: 16 * Rpx.unit
        Repeater {
            model: 2
            delegate: Rectangle {
                x: 20 * Rpx.unit
                width: parent ? parent.width - 40 * Rpx.unit : 0
                height: inner.implicitHeight
                radius: 12 * Rpx.unit
                color: "white"
                clip: true
                Column {
                    id: inner
                    width: parent.width
                    Item {
                        width: parent.width
                        height: 108 * Rpx.unit
                        Block { x: 28 * Rpx.unit; y: 24 * Rpx.unit; width: 64 * Rpx.unit; height: width; radius: width / 2 }
                        Block { x: 112 * Rpx.unit; y: 41 * Rpx.unit; width: 220 * Rpx.unit; height: 30 * Rpx.unit; radius: 6 * Rpx.unit }
                        Block { anchors.right: parent.right; anchors.rightMargin: 28 * Rpx.unit; y: 44 * Rpx.unit; width: 110 * Rpx.unit; height: 24 * Rpx.unit; radius: 6 * Rpx.unit }
                    }
                    Block { width: parent.width; height: width * 9 / 16 }
                    Repeater {
                        model: 2
                        delegate: Item {
                            width: inner.width
                            height: 184 * Rpx.unit
                            Rectangle { x: 28 * Rpx.unit; width: parent.width - x; height: Math.max(1, 2 * Rpx.unit); color: "#E5E5E5" }
                            Block { x: 28 * Rpx.unit; y: 32 * Rpx.unit; width: parent.width - 212 * Rpx.unit; height: 26 * Rpx.unit; radius: 6 * Rpx.unit }
                            Block { x: 28 * Rpx.unit; y: 72 * Rpx.unit; width: 320 * Rpx.unit; height: 26 * Rpx.unit; radius: 6 * Rpx.unit }
                            Block { anchors.right: parent.right; anchors.rightMargin: 28 * Rpx.unit; y: 26 * Rpx.unit; width: 132 * Rpx.unit; height: width; radius: 8 * Rpx.unit }
                        }
                    }
                }
            }
        }
    }
}
