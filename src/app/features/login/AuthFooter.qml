import QtQuick
import Tessaro

// One centred line: the title, then " for ", the system and the version.
Text {
    objectName: "authFooter"
    property string footer
    horizontalAlignment: Text.AlignHCenter
    textFormat: Text.PlainText
    text: footer
    color: "#A4A8AD"
    font.pixelSize: 22 * Rpx.unit
}
