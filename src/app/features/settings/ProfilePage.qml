import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// The profile ("/mine/profile"): avatar (picked and uploaded at once),
// account, name, gender, e-mail and motto, saved with the button.
Rectangle {
    id: page
    objectName: "profilePage"
    color: AppTheme.light.background
    property alias model: profile

    ProfilePageModel {
        id: profile
        view: page
    }

    // A single-line input at the end of a row, without border.
    component RowInput: TextField {
        // The row's room beside its whole title, at most 360 rpx: in the
        // narrow desktop pane a fixed width cut the titles to "Ni…".
        property real room: 360 * Rpx.unit
        width: Math.min(360 * Rpx.unit, room)
        height: 72 * Rpx.unit
        padding: 0
        background: Item {}
        horizontalAlignment: TextInput.AlignRight
        verticalAlignment: TextInput.AlignVCenter
        font.pixelSize: 28 * Rpx.unit
        color: "#1A1A1A"
        placeholderTextColor: AppTheme.light.hint
    }
    component GenderOption: Row {
        id: option
        property string label
        property bool selected: false
        signal picked()
        spacing: 4 * Rpx.unit
        PlainText {
            anchors.verticalCenter: parent.verticalCenter
            wrapMode: Text.NoWrap
            text: option.label
            font.pixelSize: 28 * Rpx.unit
            color: "#1A1A1A"
            MouseArea {
                anchors.fill: parent
                onClicked: option.picked()
            }
        }
        RadioButton {
            anchors.verticalCenter: parent.verticalCenter
            padding: 0
            checkable: false
            checked: option.selected
            onClicked: option.picked()
        }
    }

    AppTitleBar {
        id: bar
        title: profile.revision, profile.tr("user.profile")
    }
    Flickable {
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentHeight: column.height + 60 * Rpx.unit
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        Column {
            id: column
            width: parent.width
            MineList {
                MineListItem {
                    objectName: "profileAvatarRow"
                    title: profile.revision, profile.tr("user.avatar")
                    tappable: true
                    showArrow: true
                    height: 130 * Rpx.unit
                    onTapped: profile.pickAvatar()
                    trailing: Item {
                        width: 90 * Rpx.unit
                        height: width
                        BusyIndicator {
                            objectName: "profileUploading"
                            anchors.fill: parent
                            visible: profile.uploading
                            running: visible
                        }
                        MineAvatar {
                            objectName: "profileAvatar"
                            anchors.fill: parent
                            visible: !profile.uploading
                            radius: width / 2
                            source: profile.avatarUrl
                        }
                    }
                }
                MineListItem {
                    objectName: "profileAccountRow"
                    title: profile.revision, profile.tr("user.account")
                    value: profile.account
                }
                MineListItem {
                    id: nameRow
                    objectName: "profileNameRow"
                    title: profile.nameEditable ? profile.nameLabel
                                                : (profile.revision, profile.tr("user.realname"))
                    value: profile.nameEditable ? "" : profile.storedRealName
                    trailing: profile.nameEditable ? nameInput : null
                    RowInput {
                        id: nameInput
                        objectName: "profileNameInput"
                        visible: profile.nameEditable
                        room: nameRow.trailingRoom
                        text: profile.realName
                        placeholderText: profile.revision, profile.tr("user.inputNickname")
                        onTextEdited: profile.realName = text
                    }
                }
                MineListItem {
                    objectName: "profileGenderRow"
                    title: profile.revision, profile.tr("user.gender")
                    trailing: Row {
                        spacing: 24 * Rpx.unit
                        GenderOption {
                            objectName: "profileSex1"
                            label: profile.revision, profile.tr("common.man")
                            selected: profile.sex === 1
                            onPicked: profile.sex = 1
                        }
                        GenderOption {
                            objectName: "profileSex0"
                            label: profile.revision, profile.tr("common.women")
                            selected: profile.sex === 0
                            onPicked: profile.sex = 0
                        }
                    }
                }
                MineListItem {
                    id: emailRow
                    objectName: "profileEmailRow"
                    title: "e-mail"
                    trailing: RowInput {
                        objectName: "profileEmailInput"
                        room: emailRow.trailingRoom
                        text: profile.email
                        placeholderText: profile.revision, profile.tr("user.inputEmail")
                        onTextEdited: profile.email = text
                    }
                }
            }
            MineList {
                topGap: true
                Rectangle {
                    objectName: "profileMottoBlock"
                    width: parent.width
                    height: mottoColumn.height + 40 * Rpx.unit
                    color: "white"
                    Column {
                        id: mottoColumn
                        x: 30 * Rpx.unit
                        y: 20 * Rpx.unit
                        width: parent.width - 60 * Rpx.unit
                        spacing: 12 * Rpx.unit
                        PlainText {
                            text: profile.revision, profile.tr("user.motto")
                            font.pixelSize: 30 * Rpx.unit
                            color: "#1A1A1A"
                        }
                        TextArea {
                            objectName: "profileMottoInput"
                            width: parent.width
                            height: Math.max(implicitHeight, 3 * 40 * Rpx.unit)
                            padding: 0
                            background: Item {}
                            wrapMode: TextEdit.Wrap
                            font.pixelSize: 28 * Rpx.unit
                            color: "#1A1A1A"
                            placeholderTextColor: AppTheme.light.hint
                            placeholderText: profile.revision, profile.tr("user.inputMotto")
                            text: profile.motto
                            onTextChanged: if (text !== profile.motto) profile.motto = text
                        }
                    }
                }
            }
            Item {
                width: parent.width
                height: 140 * Rpx.unit
                Rectangle {
                    objectName: "profileSaveButton"
                    x: 30 * Rpx.unit
                    anchors.bottom: parent.bottom
                    width: parent.width - 60 * Rpx.unit
                    height: 88 * Rpx.unit
                    radius: 10 * Rpx.unit
                    color: profile.saving ? "#C8C8C8" : "#07C160"
                    PlainText {
                        anchors.centerIn: parent
                        wrapMode: Text.NoWrap
                        text: profile.revision, profile.tr("common.save")
                        font.pixelSize: 32 * Rpx.unit
                        color: "white"
                    }
                    MouseArea {
                        anchors.fill: parent
                        enabled: !profile.saving
                        onClicked: profile.save()
                    }
                }
            }
        }
    }
}
