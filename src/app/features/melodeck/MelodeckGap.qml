import QtQuick
import Tessaro

// The grey band between two sections of a music page.
Rectangle {
    width: parent ? parent.width : 0
    height: 16 * Rpx.unit
    color: "#F5F5F5"
}
