import QtQuick
import Tessaro

// The "more" panel: tiles of the ways to send something besides text, and
// the call entries, in rows of four, shrunk to fit the panel's height.
Rectangle {
    id: panel
    objectName: "chatMorePanel"

    required property ChatInputModel input
    // Translations of the bar.
    property var tr: function (key) { return key }
    // The window's size in design pixels.
    property real windowWidth: 750
    property real windowHeight: 1334

    readonly property var layout: input.panelLayout(windowWidth, windowHeight)
    readonly property real s: layout.scale

    width: parent ? parent.width : 0
    height: layout.height * Rpx.unit
    color: "#FFF1F1F1"

    function glyphOf(name) {
        switch (name) {
        case "album": return "\u25A8"
        case "capture": return "\u25C9"
        case "videoCall": return "\u25B6"
        case "voiceCall": return "\u260E"
        case "groupCall": return "\u260E"
        case "video": return "\u25B7"
        case "file": return "\u2750"
        case "contactCard": return "\u263A"
        }
        return ""
    }

    Flickable {
        anchors.fill: parent
        contentHeight: tiles.height + 2 * 50 * panel.s * Rpx.unit
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Flow {
            id: tiles
            x: 30 * Rpx.unit
            y: 50 * panel.s * Rpx.unit
            width: parent.width - 60 * Rpx.unit
            spacing: 60 * Rpx.unit

            Repeater {
                model: panel.input.tiles
                delegate: Item {
                    id: tile
                    required property var modelData
                    objectName: "moreTile_" + modelData.name
                    width: panel.layout.tileWidth * Rpx.unit
                    height: (110 + 10 + 36) * panel.s * Rpx.unit

                    HoverHighlight {
                        id: square
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 110 * panel.s * Rpx.unit
                        height: width
                        radius: 18 * panel.s * Rpx.unit
                        Rectangle {
                            width: square.width
                            height: square.height
                            radius: square.radius
                            color: "white"
                            Text {
                                anchors.centerIn: parent
                                text: panel.glyphOf(tile.modelData.name)
                                color: "#FF333333"
                                font.pixelSize: 56 * panel.s * Rpx.unit
                            }
                        }
                    }
                    Text {
                        anchors.top: square.bottom
                        anchors.topMargin: 10 * panel.s * Rpx.unit
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: parent.width + 50 * Rpx.unit
                        horizontalAlignment: Text.AlignHCenter
                        elide: Text.ElideRight
                        text: panel.tr(tile.modelData.labelKey)
                        color: "#FF777777"
                        font.pixelSize: 26 * panel.s * Rpx.unit
                    }
                    TapHandler { onTapped: panel.input.chooseTile(tile.modelData.name) }
                }
            }
        }
    }
}
