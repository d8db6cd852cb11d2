import QtQuick
import Tessaro

// The "mine" tab: the user's card (to the profile), the QR code button, and
// the sticker and settings entries.
Rectangle {
    id: page
    objectName: "minePage"
    color: AppTheme.light.background
    property alias model: mine

    MinePageModel {
        id: mine
        view: page
    }

    Flickable {
        anchors.fill: parent
        contentHeight: content.height
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: content
            width: page.width

            Rectangle {
                id: card
                objectName: "mineProfileCard"
                width: parent.width
                height: cardRow.y + cardRow.height + 48 * Rpx.unit
                color: "white"

                MouseArea {
                    anchors.fill: parent
                    onClicked: mine.openProfile()
                }
                Row {
                    id: cardRow
                    x: 40 * Rpx.unit
                    y: Rpx.statusBarHeight + 128 * Rpx.unit
                    width: parent.width - 80 * Rpx.unit
                    spacing: 32 * Rpx.unit

                    MineAvatar {
                        objectName: "mineProfileAvatar"
                        width: 125 * Rpx.unit
                        height: width
                        radius: mine.circleAvatar ? 62 * Rpx.unit : 16 * Rpx.unit
                        source: mine.avatarUrl
                    }
                    Column {
                        width: cardRow.width - 125 * Rpx.unit - qrButton.width - 2 * cardRow.spacing
                        spacing: 10 * Rpx.unit
                        PlainText {
                            objectName: "mineName"
                            width: parent.width
                            wrapMode: Text.NoWrap
                            elide: Text.ElideRight
                            text: mine.name
                            font.pixelSize: 40 * Rpx.unit
                            font.weight: Font.DemiBold
                            color: "#1A1A1A"
                        }
                        Item {
                            width: parent.width
                            height: idText.implicitHeight
                            PlainText {
                                id: idText
                                objectName: "mineIdLine"
                                width: parent.width - idArrow.width - 8 * Rpx.unit
                                wrapMode: Text.NoWrap
                                elide: Text.ElideRight
                                text: mine.idLine
                                font.pixelSize: 28 * Rpx.unit
                                color: AppTheme.light.secondaryText
                            }
                            Text {
                                id: idArrow
                                anchors.right: parent.right
                                anchors.verticalCenter: idText.verticalCenter
                                textFormat: Text.PlainText
                                text: "\u203A"
                                color: "#B2B2B2"
                                font.pixelSize: 40 * Rpx.unit
                            }
                        }
                        Rectangle {
                            objectName: "mineAuthPill"
                            readonly property bool verified: mine.verified
                            width: pillRow.width + 24 * Rpx.unit
                            height: pillRow.height + 8 * Rpx.unit
                            radius: height / 2
                            color: "transparent"
                            border.width: 1
                            border.color: verified ? "#10B060" : "#C8C8C8"
                            Row {
                                id: pillRow
                                anchors.centerIn: parent
                                spacing: 6 * Rpx.unit
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    textFormat: Text.PlainText
                                    text: parent.parent.verified ? "\u2714" : "!"
                                    font.bold: true
                                    color: parent.parent.verified ? "#10B060" : "#999999"
                                    font.pixelSize: 22 * Rpx.unit
                                }
                                Text {
                                    objectName: "mineAuthText"
                                    anchors.verticalCenter: parent.verticalCenter
                                    textFormat: Text.PlainText
                                    text: mine.revision, mine.tr(parent.parent.verified ? "user.isAuth"
                                                                                        : "user.notAuth")
                                    color: parent.parent.verified ? "#10B060" : "#999999"
                                    font.pixelSize: 22 * Rpx.unit
                                }
                            }
                        }
                    }
                    Rectangle {
                        id: qrButton
                        objectName: "mineQrButton"
                        width: 64 * Rpx.unit
                        height: width
                        radius: 8 * Rpx.unit
                        color: qrTap.pressed ? "#ECECEC" : "transparent"
                        QrGlyph {
                            anchors.centerIn: parent
                            width: 36 * Rpx.unit
                            height: width
                        }
                        MouseArea {
                            id: qrTap
                            anchors.fill: parent
                            hoverEnabled: true
                            onClicked: mine.openQrCode()
                        }
                    }
                }
            }
            MineList {
                topGap: true
                MineListItem {
                    objectName: "mineEmojiRow"
                    title: mine.revision, mine.tr("common.emoji")
                    icon: "\u263A"
                    tappable: true
                    showArrow: true
                    onTapped: mine.openEmoji()
                }
            }
            MineList {
                topGap: true
                MineListItem {
                    objectName: "mineSettingRow"
                    title: mine.revision, mine.tr("user.setting")
                    icon: "\u2699"
                    tappable: true
                    showArrow: true
                    onTapped: mine.openSetting()
                }
            }
            Item {
                width: 1
                height: 60 * Rpx.unit
            }
        }
    }
}
