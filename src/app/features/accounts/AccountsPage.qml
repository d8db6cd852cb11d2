import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// "/mine/accounts": the accounts this device remembers.
Rectangle {
    id: page
    objectName: "accountsPage"
    property alias model: vm
    color: "#F2F3F5"

    AccountsViewModel {
        id: vm
    }

    function confirmDelete(userId) {
        const prompt = vm.deletePrompt(userId)
        vm.overlays.showVelicConfirm(page, prompt.message, { confirmLabel: prompt.confirmLabel },
                                     function (yes) {
                                         if (yes === true)
                                             vm.deleteConfirmed(userId)
                                     })
    }

    Component {
        id: addSheet
        Column {
            id: sheetColumn
            property var sheet
            width: parent ? parent.width : 0
            Repeater {
                model: vm.registerEntryVisible
                       ? [{ key: "register", label: "user.registerNewAccount", icon: "person_add" },
                          { key: "login", label: "user.loginOtherAccount", icon: "login" }]
                       : [{ key: "login", label: "user.loginOtherAccount", icon: "login" }]
                delegate: Rectangle {
                    required property var modelData
                    objectName: "addSheet_" + modelData.key
                    width: sheetColumn.width
                    height: 108 * Rpx.unit
                    color: entryArea.pressed ? "#F2F3F5" : "white"
                    Row {
                        x: 40 * Rpx.unit
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 20 * Rpx.unit
                        Image {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 40 * Rpx.unit
                            height: width
                            sourceSize: Qt.size(48, 48)
                            source: "qrc:/assets/icons/auth_" + modelData.icon + "_green.svg"
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            textFormat: Text.PlainText
                            text: vm.tr(modelData.label)
                            color: "#1A1A1A"
                            font.pixelSize: 30 * Rpx.unit
                        }
                    }
                    MouseArea {
                        id: entryArea
                        anchors.fill: parent
                        onClicked: sheet.close(modelData.key)
                    }
                }
            }
            Rectangle { width: parent.width; height: 12 * Rpx.unit; color: "#F2F3F5" }
            Rectangle {
                width: parent.width
                height: 108 * Rpx.unit
                color: "white"
                Text {
                    anchors.centerIn: parent
                    textFormat: Text.PlainText
                    text: vm.tr("common.cancel")
                    color: "#1A1A1A"
                    font.pixelSize: 30 * Rpx.unit
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: sheet.close(undefined)
                }
            }
        }
    }

    AppTitleBar {
        id: bar
        title: vm.revision >= 0 ? vm.tr("user.switchAccount") : ""
    }
    Text {
        objectName: "accountsManageButton"
        visible: vm.accounts.length > 0
        anchors.right: parent.right
        anchors.rightMargin: 30 * Rpx.unit
        anchors.verticalCenter: bar.verticalCenter
        textFormat: Text.PlainText
        text: vm.revision >= 0 ? vm.tr(vm.manageMode ? "common.done" : "user.manage") : ""
        color: "#07C160"
        font.pixelSize: 30 * Rpx.unit
        MouseArea {
            anchors.fill: parent
            anchors.margins: -12
            cursorShape: Qt.PointingHandCursor
            onClicked: vm.toggleManage()
        }
    }

    Flickable {
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentWidth: width
        contentHeight: list.implicitHeight
        clip: true
        Column {
            id: list
            width: parent.width
            spacing: 0
            Item { width: 1; height: 50 * Rpx.unit }
            AuthBrand {
                width: parent.width
                title: vm.siteName
            }
            Item { width: 1; height: 44 * Rpx.unit }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
                text: vm.revision >= 0 ? vm.tr("user.switchAccountHint") : ""
                color: "#1A1A1A"
                font.pixelSize: 40 * Rpx.unit
                font.weight: Font.DemiBold
            }
            Item { width: 1; height: 40 * Rpx.unit }
            Column {
                id: cards
                x: 40 * Rpx.unit
                width: parent.width - 80 * Rpx.unit
                spacing: 24 * Rpx.unit
                Repeater {
                    model: vm.accounts
                    // A card's size comes from the column by its id: a card
                    // the repeater takes away loses its parent first, and
                    // its bindings still run once then.
                    delegate: Rectangle {
                        id: card
                        required property var modelData
                        objectName: "accountCard_" + modelData.userId
                        width: cards.width
                        height: 156 * Rpx.unit
                        radius: 20 * Rpx.unit
                        color: "white"
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: vm.tapAccount(card.modelData.userId)
                        }
                        Rectangle {
                            id: avatar
                            x: 24 * Rpx.unit
                            anchors.verticalCenter: parent.verticalCenter
                            width: 108 * Rpx.unit
                            height: width
                            // A card still reacts to the model's change of account
                            // while the page that made it is being destroyed,
                            // after its ids have gone.
                            radius: vm && vm.circleAvatar ? width / 2 : 24 * Rpx.unit
                            color: "#E8EDF1"
                            clip: true
                            Image {
                                anchors.centerIn: parent
                                visible: picture.status !== Image.Ready
                                width: 60 * Rpx.unit
                                height: width
                                sourceSize: Qt.size(64, 64)
                                source: "qrc:/assets/icons/auth_person.svg"
                            }
                            Image {
                                id: picture
                                anchors.fill: parent
                                fillMode: Image.PreserveAspectCrop
                                source: card.modelData.avatar !== "" ? ImageLoader.source(card.modelData.avatar) : ""
                            }
                        }
                        Column {
                            anchors.left: avatar.right
                            anchors.leftMargin: 24 * Rpx.unit
                            anchors.right: trailing.left
                            anchors.rightMargin: 16 * Rpx.unit
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 8 * Rpx.unit
                            Text {
                                width: parent.width
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                textFormat: Text.PlainText
                                text: card.modelData.name
                                color: "#1A1A1A"
                                font.pixelSize: 34 * Rpx.unit
                                font.weight: Font.DemiBold
                            }
                            Text {
                                width: parent.width
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                textFormat: Text.PlainText
                                text: (vm.revision >= 0 ? vm.tr("user.velicId") : "") + "：" + card.modelData.tessaroId
                                color: "#8A8E93"
                                font.pixelSize: 26 * Rpx.unit
                            }
                        }
                        Item {
                            id: trailing
                            anchors.right: parent.right
                            anchors.rightMargin: 24 * Rpx.unit
                            anchors.verticalCenter: parent.verticalCenter
                            width: trailingText.implicitWidth + (vm.manageMode ? 36 * Rpx.unit : 0)
                            height: 56 * Rpx.unit
                            Rectangle {
                                anchors.fill: parent
                                visible: vm.manageMode
                                radius: height / 2
                                color: "#FDECEC"
                            }
                            Text {
                                id: trailingText
                                objectName: "accountTrailing"
                                anchors.centerIn: parent
                                textFormat: Text.PlainText
                                text: vm.revision < 0 ? ""
                                      : vm.manageMode ? vm.tr("user.deleteAccount")
                                      : card.modelData.current ? vm.tr("user.currentUsing")
                                      : card.modelData.hasToken ? "" : vm.tr("user.signedOut")
                                color: vm.manageMode ? "#E64340" : card.modelData.current ? "#07C160" : "#9A9EA3"
                                font.pixelSize: 26 * Rpx.unit
                            }
                            MouseArea {
                                anchors.fill: parent
                                enabled: vm.manageMode
                                onClicked: page.confirmDelete(card.modelData.userId)
                            }
                        }
                    }
                }
                Rectangle {
                    objectName: "accountsAddRow"
                    visible: vm.addRowVisible
                    width: parent.width
                    height: 156 * Rpx.unit
                    radius: 20 * Rpx.unit
                    color: "white"
                    Rectangle {
                        id: plus
                        x: 24 * Rpx.unit
                        anchors.verticalCenter: parent.verticalCenter
                        width: 108 * Rpx.unit
                        height: width
                        radius: 20 * Rpx.unit
                        color: "transparent"
                        border.color: "#07C160"
                        border.width: 2
                        Image {
                            anchors.centerIn: parent
                            width: 52 * Rpx.unit
                            height: width
                            sourceSize: Qt.size(64, 64)
                            source: "qrc:/assets/icons/auth_plus_green.svg"
                        }
                    }
                    Text {
                        anchors.left: plus.right
                        anchors.leftMargin: 24 * Rpx.unit
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        text: vm.revision >= 0 ? vm.tr("user.addAccount") : ""
                        color: "#1A1A1A"
                        font.pixelSize: 34 * Rpx.unit
                        font.weight: Font.DemiBold
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: vm.overlays.showAppSheet(page, addSheet, "white", { cornerRadius: 24 },
                                                            function (choice) {
                                                                if (choice !== undefined && choice !== null)
                                                                    vm.addChosen(choice)
                                                            })
                    }
                }
                Item { width: 1; height: 60 * Rpx.unit }
            }
        }
    }

    // The switching layer.
    Rectangle {
        objectName: "accountsSwitching"
        visible: vm.switching
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.35)
        MouseArea { anchors.fill: parent }
        BusyIndicator {
            anchors.centerIn: parent
            running: vm.switching
            palette.dark: "white"
        }
    }
}
