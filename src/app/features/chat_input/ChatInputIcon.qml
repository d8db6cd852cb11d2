import QtQuick
import Tessaro

// An icon button of the input bar: 60 x 70 design pixels, a 46 px glyph,
// the hover highlight.
HoverHighlight {
    id: icon

    property string glyph
    // A microphone drawn in place of the glyph (no font has one for sure).
    property bool mic: false
    property color glyphColor: "#FF333333"
    signal activated()

    width: 60 * Rpx.unit
    height: 70 * Rpx.unit
    radius: 8 * Rpx.unit

    Item {
        visible: icon.mic
        anchors.centerIn: parent
        width: 28 * Rpx.unit
        height: 44 * Rpx.unit
        Rectangle {
            x: 7 * Rpx.unit
            width: 14 * Rpx.unit
            height: 24 * Rpx.unit
            radius: width / 2
            color: icon.glyphColor
        }
        // The stand: the lower half of a ring, its stem and foot.
        Item {
            y: 10 * Rpx.unit
            width: parent.width
            height: 22 * Rpx.unit
            clip: true
            Rectangle {
                y: -parent.height + 2
                width: parent.width
                height: parent.height * 2 - 2
                radius: width / 2
                color: "transparent"
                border.width: 3 * Rpx.unit
                border.color: icon.glyphColor
            }
        }
        Rectangle {
            x: (parent.width - width) / 2
            y: 32 * Rpx.unit
            width: 3 * Rpx.unit
            height: 8 * Rpx.unit
            color: icon.glyphColor
        }
        Rectangle {
            x: 6 * Rpx.unit
            y: 40 * Rpx.unit
            width: 16 * Rpx.unit
            height: 3 * Rpx.unit
            color: icon.glyphColor
        }
    }
    Text {
        visible: !icon.mic
        width: icon.width
        height: icon.height
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        text: icon.glyph
        color: icon.glyphColor
        font.pixelSize: 46 * Rpx.unit
    }
    TapHandler { onTapped: icon.activated() }
}
