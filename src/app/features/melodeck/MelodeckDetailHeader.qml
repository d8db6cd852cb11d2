import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// The head of a detail page: front cover, title, subtitle and meta line, and
// the play-all button with an optional extra button. Over a background
// picture it is veiled and its texts turn white; without a play-all label
// there is no button row at all.
Item {
    id: header

    property string cover
    property string title
    property string subtitle
    property string meta
    property bool roundCover: false
    property string background
    property string playAllLabel
    property string extraLabel
    readonly property bool veiled: background.length > 0

    signal playAll()
    signal extra()

    height: row.height + 64 * Rpx.unit

    Item {
        anchors.fill: parent
        visible: header.veiled
        clip: true
        MelodeckCover {
            link: header.background
            radius: 12
        }
        Rectangle {
            anchors.fill: parent
            color: "#99000000"
        }
    }
    Row {
        id: row
        x: 32 * Rpx.unit
        y: 32 * Rpx.unit
        width: parent.width - 64 * Rpx.unit
        spacing: 24 * Rpx.unit
        MelodeckCover {
            link: header.cover
            size: 220
            radius: 16
            round: header.roundCover
            shadow: !header.veiled
        }
        Column {
            width: row.width - 244 * Rpx.unit
            spacing: 12 * Rpx.unit
            PlainText {
                objectName: "melodeckDetailTitle"
                width: parent.width
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                text: header.title
                font.pixelSize: 34 * Rpx.unit
                font.weight: Font.DemiBold
                color: header.veiled ? "#FFFFFF" : "#1A1A1A"
            }
            PlainText {
                visible: header.subtitle.length > 0
                width: parent.width
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                text: header.subtitle
                font.pixelSize: 26 * Rpx.unit
                color: header.veiled ? "#CCFFFFFF" : "#8A8A8A"
            }
            PlainText {
                objectName: "melodeckDetailMeta"
                visible: header.meta.length > 0
                width: parent.width
                text: header.meta
                font.pixelSize: 24 * Rpx.unit
                color: header.veiled ? "#B3FFFFFF" : "#8A8A8A"
            }
            Row {
                visible: header.playAllLabel.length > 0
                spacing: 16 * Rpx.unit
                topPadding: 8 * Rpx.unit
                Button {
                    objectName: "melodeckPlayAll"
                    onClicked: header.playAll()
                    background: Rectangle {
                        implicitHeight: 64 * Rpx.unit
                        radius: height / 2
                        color: "#07C160"
                    }
                    contentItem: Row {
                        spacing: 8 * Rpx.unit
                        leftPadding: 16 * Rpx.unit
                        rightPadding: 16 * Rpx.unit
                        Image {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 30 * Rpx.unit
                            height: width
                            sourceSize: Qt.size(width * 2, height * 2)
                            source: "qrc:/assets/icons/melodeck-play-white.svg"
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: header.playAllLabel
                            color: "#FFFFFF"
                            font.pixelSize: 26 * Rpx.unit
                        }
                    }
                }
                Button {
                    objectName: "melodeckHeaderExtra"
                    visible: header.extraLabel.length > 0
                    onClicked: header.extra()
                    background: Rectangle {
                        implicitHeight: 64 * Rpx.unit
                        radius: height / 2
                        color: "transparent"
                        border.color: header.veiled ? "#CCFFFFFF" : "#C8C8C8"
                    }
                    contentItem: PlainText {
                        leftPadding: 20 * Rpx.unit
                        rightPadding: 20 * Rpx.unit
                        verticalAlignment: Text.AlignVCenter
                        text: header.extraLabel
                        color: header.veiled ? "#FFFFFF" : "#1A1A1A"
                        font.pixelSize: 26 * Rpx.unit
                    }
                }
            }
        }
    }
}
