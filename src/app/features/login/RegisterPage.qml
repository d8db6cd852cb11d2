import QtQuick
import Tessaro

// "/login/register" and "/mine/accounts/add/register".
Item {
    id: page
    objectName: "registerPage"
    property bool addAccount: false
    property alias model: vm

    RegisterViewModel {
        id: vm
        addAccount: page.addAccount
    }

    AuthScaffold {
        anchors.fill: parent
        footer: vm.footer
        backVisible: true
        onBack: vm.goBack()
        Item { width: 1; height: 20 * Rpx.unit }
        AuthBrand {
            width: parent.width
            title: vm.title
            subtitle: vm.revision >= 0 ? vm.tr("user.registerIntro") : ""
        }
        Item { width: 1; height: 46 * Rpx.unit }
        AuthCard {
            AuthFormRow {
                label: vm.revision >= 0 ? vm.tr("user.account") : ""
                AuthTextField {
                    objectName: "registerAccountField"
                    text: vm.account
                    hint: vm.revision >= 0 ? vm.tr(vm.accountHintKey) : ""
                    iconName: "person"
                    // Ideographs taken out come back as the cleaned text, the
                    // cursor at its end.
                    onEdited: (value) => {
                        vm.account = value
                        if (value !== vm.account)
                            input.cursorPosition = vm.account.length
                    }
                }
            }
            AuthFormRow {
                label: vm.revision >= 0 ? vm.tr("user.nickname") : ""
                AuthTextField {
                    objectName: "registerNicknameField"
                    text: vm.nickname
                    hint: vm.revision >= 0 ? vm.tr("user.inputNickname") : ""
                    iconName: "badge"
                    onEdited: (value) => vm.nickname = value
                }
            }
            AuthFormRow {
                visible: vm.codeRowVisible
                label: vm.revision >= 0 ? vm.tr("user.captcha") : ""
                AuthTextField {
                    objectName: "registerCodeField"
                    text: vm.code
                    hint: vm.revision >= 0 ? vm.tr("user.inputCaptcha") : ""
                    iconName: "shield"
                    maximumLength: 6
                    digits: true
                    codeLabel: vm.revision >= 0 ? vm.tr("user.sendCode") : ""
                    onEdited: (value) => vm.code = value
                    onCodeTapped: vm.sendCode()
                }
            }
            AuthFormRow {
                label: vm.revision >= 0 ? vm.tr("user.password") : ""
                AuthTextField {
                    objectName: "registerPasswordField"
                    text: vm.password
                    hint: vm.revision >= 0 ? vm.tr("user.inputPass") : ""
                    iconName: "lock"
                    hiddenText: true
                    onEdited: (value) => vm.password = value
                }
            }
            AuthFormRow {
                label: vm.revision >= 0 ? vm.tr("user.repass") : ""
                AuthTextField {
                    objectName: "registerRepassField"
                    text: vm.repass
                    hint: vm.revision >= 0 ? vm.tr("user.inputRepass") : ""
                    iconName: "lock"
                    hiddenText: true
                    onEdited: (value) => vm.repass = value
                    onAccepted: vm.submit()
                }
            }
            Item { width: 1; height: 10 * Rpx.unit }
            AuthButton {
                objectName: "registerButton"
                label: vm.revision >= 0 ? vm.tr("user.register") : ""
                busy: vm.busy
                onTapped: vm.submit()
            }
        }
        Item { width: 1; height: 26 * Rpx.unit }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 6 * Rpx.unit
            Text {
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: vm.revision >= 0 ? vm.tr("user.hasAccount") : ""
                color: "#7A7E83"
                font.pixelSize: 26 * Rpx.unit
            }
            AuthTextLink {
                anchors.verticalCenter: parent.verticalCenter
                label: vm.revision >= 0 ? vm.tr("user.login") : ""
                onTapped: vm.goBack()
            }
        }
    }
}
