import QtQuick
import Tessaro

// A section title of the search results.
Text {
    width: parent ? parent.width : 0
    leftPadding: 30 * Rpx.unit
    rightPadding: 30 * Rpx.unit
    topPadding: 16 * Rpx.unit
    bottomPadding: 16 * Rpx.unit
    font.pixelSize: 24 * Rpx.unit
    color: "#999999"
}
