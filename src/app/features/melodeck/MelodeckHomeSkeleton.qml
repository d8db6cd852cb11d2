import QtQuick
import Tessaro

// One home section's placeholder while it loads.
Column {
    id: skeleton

    property string section

    width: parent ? parent.width : 0
    spacing: 20 * Rpx.unit
    topPadding: 16 * Rpx.unit

    Rectangle {
        visible: skeleton.section === "banners"
        x: 24 * Rpx.unit
        width: skeleton.width - 48 * Rpx.unit
        height: 276 * Rpx.unit
        radius: 18 * Rpx.unit
        color: "#F0F0F0"
    }
    Rectangle {
        visible: skeleton.section !== "banners"
        x: 24 * Rpx.unit
        width: 160 * Rpx.unit
        height: 32 * Rpx.unit
        radius: 8 * Rpx.unit
        color: "#F0F0F0"
    }
    Repeater {
        model: skeleton.section === "daily" || skeleton.section === "hot" ? 3 : 0
        Row {
            x: 24 * Rpx.unit
            spacing: 20 * Rpx.unit
            Rectangle { width: 88 * Rpx.unit; height: 88 * Rpx.unit; radius: 12 * Rpx.unit; color: "#F0F0F0" }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 14 * Rpx.unit
                Rectangle { width: skeleton.width - 180 * Rpx.unit; height: 26 * Rpx.unit; radius: 6 * Rpx.unit; color: "#F0F0F0" }
                Rectangle { width: 220 * Rpx.unit; height: 22 * Rpx.unit; radius: 6 * Rpx.unit; color: "#F0F0F0" }
            }
        }
    }
    Repeater {
        model: skeleton.section === "sheets" ? 3 : skeleton.section === "singers" ? 1 : 0
        Row {
            x: 24 * Rpx.unit
            spacing: 24 * Rpx.unit
            Repeater {
                model: 2
                Rectangle { width: 180 * Rpx.unit; height: 180 * Rpx.unit; radius: 14 * Rpx.unit; color: "#F0F0F0" }
            }
        }
    }
    MelodeckGap {
        visible: skeleton.section !== "banners"
    }
}
