import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// One's own QR code, or a group's invitation code, and saving it as a
// picture. The card hidden beneath the page's own background is what is
// saved.
Rectangle {
    id: page
    objectName: "qrCodePage"

    property string groupId
    // A group without a picture shows the group icon, as in the lists.
    readonly property url placeholderIcon: groupId !== "" ? "qrc:/assets/icons/group-fill.svg"
                                                          : "qrc:/assets/icons/person-fill.svg"

    color: "#EDEDED"

    QrCodePageModel {
        id: vm
        groupId: page.groupId
    }
    readonly property alias pageModel: vm

    AppTitleBar {
        id: bar
        title: vm.revision >= 0 ? vm.title : ""
    }

    BusyIndicator {
        anchors.centerIn: parent
        visible: vm.loading
        running: visible
    }

    Text {
        objectName: "qrCodeEmpty"
        visible: !vm.loading && vm.content === ""
        anchors.centerIn: parent
        text: vm.emptyText
        color: "#999999"
        font.pixelSize: 28 * Rpx.unit
    }

    Rectangle {
        id: card
        objectName: "qrCodeCard"
        visible: !vm.loading && vm.content !== ""
        anchors.top: bar.bottom
        anchors.topMargin: 60 * Rpx.unit
        anchors.horizontalCenter: parent.horizontalCenter
        width: 620 * Rpx.unit
        height: cardColumn.height + 80 * Rpx.unit
        radius: 12 * Rpx.unit
        color: "white"
        Column {
            id: cardColumn
            y: 40 * Rpx.unit
            width: parent.width
            spacing: 30 * Rpx.unit
            Row {
                x: 58 * Rpx.unit
                spacing: 20 * Rpx.unit
                ContactAvatar {
                    avatar: vm.avatar
                    icon: page.placeholderIcon
                    size: 90
                }
                PlainText {
                    anchors.verticalCenter: parent.verticalCenter
                    width: card.width - 260 * Rpx.unit
                    elide: Text.ElideRight
                    text: vm.headerName
                    font.pixelSize: 32 * Rpx.unit
                    font.weight: Font.DemiBold
                }
            }
            QrPictureItem {
                objectName: "qrCodePicture"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 504 * Rpx.unit
                height: width
                text: vm.content
            }
            PlainText {
                width: parent.width - 80 * Rpx.unit
                anchors.horizontalCenter: parent.horizontalCenter
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: vm.hint
                color: "#999999"
                font.pixelSize: 24 * Rpx.unit
            }
        }
    }

    Row {
        visible: card.visible
        anchors.top: card.bottom
        anchors.topMargin: 40 * Rpx.unit
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 30 * Rpx.unit
        Text {
            objectName: "qrCodeScan"
            visible: vm.showScan
            text: vm.revision >= 0 ? vm.tr("user.scanNow") : ""
            color: "#576B95"
            font.pixelSize: 28 * Rpx.unit
            MouseArea { anchors.fill: parent; onClicked: vm.openScan() }
        }
        Rectangle {
            visible: vm.showScan
            width: 1
            height: 28 * Rpx.unit
            color: "#CCCCCC"
        }
        Text {
            objectName: "qrCodeSave"
            text: vm.revision >= 0 ? vm.tr("user.savePicture") : ""
            color: vm.saving ? "#AAAAAA" : "#576B95"
            font.pixelSize: 28 * Rpx.unit
            MouseArea {
                anchors.fill: parent
                enabled: !vm.saving
                onClicked: vm.save(saveCard)
            }
        }
    }

    // The saved picture: 360 px wide whatever the window's scale. Drawn
    // under the page (not beside it, where the desktop frame shows the
    // column to the left), so only the saved picture shows it.
    Rectangle {
        id: saveCard
        objectName: "qrCodeSaveCard"
        visible: !vm.loading && vm.content !== ""
        z: -1
        width: 360
        height: saveColumn.height + 48
        color: "white"
        Column {
            id: saveColumn
            y: 24
            width: parent.width
            spacing: 14
            ContactAvatar {
                anchors.horizontalCenter: parent.horizontalCenter
                avatar: vm.avatar
                icon: page.placeholderIcon
                px: 56
            }
            PlainText {
                width: parent.width - 40
                anchors.horizontalCenter: parent.horizontalCenter
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                text: vm.cardName
                font.pixelSize: 16
            }
            QrPictureItem {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 260
                height: width
                text: vm.content
            }
            PlainText {
                width: parent.width - 40
                anchors.horizontalCenter: parent.horizontalCenter
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                text: vm.hint
                color: "#999999"
                font.pixelSize: 12
            }
        }
    }

    Connections {
        target: page.Window.window
        function onFrameSwapped() { vm.firstFrameShown() }
    }
}
