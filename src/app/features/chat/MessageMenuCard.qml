import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Tessaro

// The phone layout's menu of a message: a dark card of icon entries, five
// to a row, with a tail pointing at the pressed spot, above or below it.
// ChatViewModel works out the box (menuCardRequested); a tap outside closes
// it, a tap on an entry closes it and then reports the entry's value. Taps
// on the card between the entries and on the tail do nothing.
Popup {
    id: card
    objectName: "messageMenuCard"

    property var geometry: ({ x: 0, y: 0, width: 0, height: 0, above: true, tailX: 0, unit: 1 })
    property var entries: []
    property string closeLabel
    signal chosen(string value)

    readonly property real unit: geometry.unit
    readonly property real tail: 16 * unit
    readonly property int columns: Math.min(entries.length, 5)
    readonly property int rows: Math.ceil(entries.length / 5)

    readonly property var icons: ({
        undo: "qrc:/assets/icons/menu-undo-white.svg",
        copy: "qrc:/assets/icons/menu-copy-white.svg",
        saveEmoji: "qrc:/assets/icons/menu-heart-white.svg",
        forward: "qrc:/assets/icons/menu-forward-white.svg",
        quote: "qrc:/assets/icons/menu-quote-white.svg",
        "delete": "qrc:/assets/icons/menu-delete-white.svg"
    })

    parent: T.Overlay.overlay
    x: geometry.x
    y: geometry.above ? geometry.y : geometry.y - tail
    width: geometry.width
    height: geometry.height + tail
    padding: 0
    modal: true
    dim: false
    focus: true
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    transformOrigin: geometry.above ? Item.Bottom : Item.Top
    T.Overlay.modal: Item {
        Accessible.role: Accessible.Button
        Accessible.name: card.closeLabel
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150 }
        NumberAnimation {
            property: "scale"; from: 0.86; to: 1; duration: 150; easing.type: Easing.OutCubic
        }
    }

    background: null
    contentItem: Item {
        // Swallows the taps between the entries and on the tail.
        MouseArea { anchors.fill: parent }

        RepaintingCanvas {
            id: tailShape
            objectName: "messageMenuCardTail"
            width: card.width
            height: card.tail
            y: card.geometry.above ? card.geometry.height : 0
            readonly property real tip: card.geometry.tailX
            readonly property bool down: card.geometry.above
            onTipChanged: requestPaint()
            onDownChanged: requestPaint()
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                const half = 11 * card.unit
                ctx.fillStyle = "#F24C4C4C"
                ctx.beginPath()
                if (down) {
                    ctx.moveTo(tip - half, 0)
                    ctx.lineTo(tip + half, 0)
                    ctx.lineTo(tip, height)
                } else {
                    ctx.moveTo(tip, 0)
                    ctx.lineTo(tip - half, height)
                    ctx.lineTo(tip + half, height)
                }
                ctx.closePath()
                ctx.fill()
            }
        }

        Rectangle {
            id: box
            objectName: "messageMenuCardBox"
            y: card.geometry.above ? 0 : card.tail
            width: card.geometry.width
            height: card.geometry.height
            radius: 16 * card.unit
            color: "#F24C4C4C"

            // Dividers between rows: 1 px in a 2 rpx gap, 12 rpx from the sides.
            Repeater {
                model: Math.max(card.rows - 1, 0)
                Rectangle {
                    required property int index
                    x: 12 * card.unit
                    y: (12 + (index + 1) * 150 + index * 2) * card.unit + card.unit - 0.5
                    width: box.width - 24 * card.unit
                    height: 1
                    color: "#33FFFFFF"
                }
            }

            Repeater {
                model: card.entries
                Item {
                    id: cell
                    required property var modelData
                    required property int index
                    objectName: "messageMenuCardEntry" + index
                    readonly property string label: modelData.label
                    x: (12 + (index % 5) * 112) * card.unit
                    y: (12 + Math.floor(index / 5) * 152) * card.unit
                    width: 112 * card.unit
                    height: 150 * card.unit

                    Column {
                        anchors.centerIn: parent
                        spacing: 12 * card.unit
                        Image {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 46 * card.unit
                            height: width
                            sourceSize: Qt.size(96, 96)
                            source: card.icons[cell.modelData.value] || ""
                        }
                        PlainText {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: cell.modelData.label
                            color: "white"
                            font.pixelSize: 24 * card.unit
                        }
                    }
                    TapHandler {
                        onTapped: {
                            const value = cell.modelData.value
                            card.close()
                            card.chosen(value)
                        }
                    }
                }
            }
        }
    }
}
