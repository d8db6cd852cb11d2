import QtQuick
import Tessaro

// The rounded language chip; a tap opens the language picker.
HoverHighlight {
    id: chip
    objectName: "authLanguageChip"
    radius: height / 2
    implicitWidth: body.width
    implicitHeight: body.height

    LocalePickerModel {
        id: picker
    }

    Component {
        id: sheetContent
        Column {
            property var sheet
            width: parent ? parent.width : 0
            bottomPadding: 20 * Rpx.unit
            Text {
                width: parent.width
                height: 100 * Rpx.unit
                verticalAlignment: Text.AlignVCenter
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
                text: picker.revision >= 0 ? picker.tr("user.language") : ""
                color: "#1A1A1A"
                font.pixelSize: 32 * Rpx.unit
                font.weight: Font.DemiBold
            }
            Repeater {
                model: picker.items
                delegate: Rectangle {
                    required property var modelData
                    objectName: "languageRow_" + modelData.code
                    width: parent.width
                    height: 96 * Rpx.unit
                    color: rowArea.pressed ? "#F2F3F5" : "white"
                    Text {
                        x: 40 * Rpx.unit
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        text: modelData.label
                        color: modelData.current ? "#07C160" : "#1A1A1A"
                        font.pixelSize: 30 * Rpx.unit
                    }
                    Text {
                        visible: modelData.current
                        anchors.right: parent.right
                        anchors.rightMargin: 40 * Rpx.unit
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        text: "\u2713"
                        color: "#07C160"
                        font.pixelSize: 32 * Rpx.unit
                    }
                    MouseArea {
                        id: rowArea
                        anchors.fill: parent
                        onClicked: sheet.close(modelData.code)
                    }
                }
            }
        }
    }

    function open() {
        picker.overlays.showAppSheet(chip, sheetContent, "white",
                                     { cornerRadius: 24, isScrollControlled: true },
                                     function (code) {
                                         if (code !== undefined && code !== null)
                                             picker.pick(code)
                                     })
    }

    Rectangle {
        id: body
        width: row.implicitWidth + 32 * Rpx.unit
        height: 60 * Rpx.unit
        radius: height / 2
        color: "white"
        border.color: "#E3E6E9"
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 8 * Rpx.unit
            Image {
                anchors.verticalCenter: parent.verticalCenter
                width: 30 * Rpx.unit
                height: width
                sourceSize: Qt.size(48, 48)
                source: "qrc:/assets/icons/auth_translate_green.svg"
            }
            Text {
                objectName: "authLanguageLabel"
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: picker.label
                color: "#333333"
                font.pixelSize: 24 * Rpx.unit
            }
            Image {
                anchors.verticalCenter: parent.verticalCenter
                width: 24 * Rpx.unit
                height: width
                sourceSize: Qt.size(48, 48)
                source: "qrc:/assets/icons/auth_chevron_down.svg"
            }
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: chip.open()
        }
    }
}
