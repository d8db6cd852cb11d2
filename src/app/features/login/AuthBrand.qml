import QtQuick
import Tessaro

// The logo on a white tile, the title and, when given, the subtitle.
Column {
    id: brand
    property string title
    property string subtitle
    spacing: 16 * Rpx.unit

    Rectangle {
        anchors.horizontalCenter: parent.horizontalCenter
        width: 132 * Rpx.unit
        height: width
        radius: 30 * Rpx.unit
        color: "white"
        border.color: "#E8ECEF"
        Image {
            anchors.centerIn: parent
            width: 96 * Rpx.unit
            height: width
            source: "qrc:/assets/images/logo.png"
            fillMode: Image.PreserveAspectFit
            smooth: true
        }
    }
    Text {
        objectName: "authBrandTitle"
        width: brand.width
        horizontalAlignment: Text.AlignHCenter
        textFormat: Text.PlainText
        text: brand.title
        color: "#1A1A1A"
        font.pixelSize: 44 * Rpx.unit
        font.weight: Font.DemiBold
        elide: Text.ElideRight
    }
    Text {
        visible: brand.subtitle !== ""
        width: brand.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: brand.subtitle
        color: "#7A7E83"
        font.pixelSize: 28 * Rpx.unit
    }
}
