import QtQuick
import Tessaro

// The discover tab: the music and the news entries.
Rectangle {
    id: page
    color: "#EDEDED"
    objectName: "compassPage"
    property alias model: compass

    CompassPageModel {
        id: compass
        realWidth: page.Window.window ? page.Window.window.width : page.width
    }

    Column {
        y: 16 * Rpx.unit
        width: page.width
        spacing: 16 * Rpx.unit
        Repeater {
            model: compass.entries
            delegate: Rectangle {
                required property var modelData
                objectName: "compassEntry_" + modelData.kind
                width: page.width
                height: 110 * Rpx.unit
                color: "white"
                Image {
                    visible: modelData.kind === "melodeck"
                    x: 32 * Rpx.unit
                    anchors.verticalCenter: parent.verticalCenter
                    width: 60 * Rpx.unit
                    height: width
                    fillMode: Image.PreserveAspectFit
                    source: visible ? "qrc:/assets/images/melodeck_logo.png" : ""
                }
                Rectangle {
                    visible: modelData.kind === "news"
                    x: 32 * Rpx.unit
                    anchors.verticalCenter: parent.verticalCenter
                    width: 60 * Rpx.unit
                    height: width
                    radius: 12 * Rpx.unit
                    color: "#E6F8EE"
                    Text {
                        anchors.centerIn: parent
                        textFormat: Text.PlainText
                        text: "\u2637"
                        color: "#07C160"
                        font.pixelSize: 38 * Rpx.unit
                    }
                }
                Text {
                    x: 124 * Rpx.unit
                    width: parent.width - x - 80 * Rpx.unit
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 32 * Rpx.unit
                    color: "#1A1A1A"
                    text: modelData.title
                }
                Text {
                    anchors.right: parent.right
                    anchors.rightMargin: 32 * Rpx.unit
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    text: "\u203A"
                    color: "#B2B2B2"
                    font.pixelSize: 44 * Rpx.unit
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: compass.tap(modelData.kind)
                }
            }
        }
    }
}
