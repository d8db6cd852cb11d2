import QtQuick
import Tessaro

// A source's round badge: its colour and short label.
Rectangle {
    id: avatar

    property string sourceKey
    // In rpx.
    property real diameter: 64

    width: diameter * Rpx.unit
    height: width
    radius: width / 2
    color: NewsStyles.color(sourceKey)

    Text {
        anchors.centerIn: parent
        textFormat: Text.PlainText
        text: NewsStyles.label(avatar.sourceKey)
        color: "white"
        font.weight: Font.DemiBold
        font.pixelSize: Math.max(1, NewsStyles.fontSize(avatar.sourceKey, avatar.diameter) * Rpx.unit)
        lineHeight: 1.0
    }
}
