import QtQuick
import Tessaro

// The side index bar: "↑" and the letters in equal slots; a tap or a drag
// acts once per slot it enters. touched tells when a touch starts and ends.
Item {
    id: bar
    objectName: "contactIndexBar"

    property var letters: []
    signal jumpRequested(string letter)
    signal topRequested()
    signal touched(bool down)

    readonly property alias barModel: barModel

    ContactIndexBarModel {
        id: barModel
        letters: bar.letters
        onJump: letter => bar.jumpRequested(letter)
        onTop: bar.topRequested()
    }

    width: barModel.slotTexts.length > 0 ? 44 * Rpx.unit : 0
    visible: width > 0

    Column {
        id: slotColumn
        y: 10 * Rpx.unit
        width: parent.width
        height: parent.height - 20 * Rpx.unit
        Repeater {
            model: barModel.slotTexts
            delegate: Text {
                width: slotColumn.width
                height: slotColumn.height / Math.max(1, barModel.slotTexts.length)
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                text: modelData
                lineHeight: 1.0
                font.pixelSize: 22 * Rpx.unit
                color: "#333333"
            }
        }
    }
    MouseArea {
        anchors.fill: parent
        preventStealing: true
        onPressed: mouse => {
            bar.touched(true)
            barModel.handle(mouse.y - slotColumn.y, slotColumn.height)
        }
        onPositionChanged: mouse => barModel.handle(mouse.y - slotColumn.y, slotColumn.height)
        onReleased: bar.touched(false)
        onCanceled: bar.touched(false)
    }
}
