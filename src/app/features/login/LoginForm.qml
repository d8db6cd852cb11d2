import QtQuick
import Tessaro

// The sign-in card of the login page: account, password or code, the
// options row and the sign-in button. The phone layout and the desktop
// login view show this same card.
AuthCard {
    id: card
    required property LoginViewModel vm
    objectName: "loginCard"

    AuthFormRow {
        label: vm.revision >= 0 ? vm.tr("user.account") : ""
        AuthTextField {
            objectName: "loginAccountField"
            text: vm.account
            hint: vm.revision >= 0 ? vm.tr("user.hintAccount") : ""
            iconName: "person"
            maximumLength: 32
            onEdited: (value) => vm.account = value
            onAccepted: secret.input.forceActiveFocus()
        }
    }
    AuthFormRow {
        label: vm.revision >= 0 ? vm.tr(vm.codeMode ? "user.captcha" : "user.password") : ""
        Item {
            width: parent.width
            height: secret.height
            AuthTextField {
                id: secret
                objectName: "loginPasswordField"
                visible: !vm.codeMode
                text: vm.password
                hint: vm.revision >= 0 ? vm.tr("user.inputPass") : ""
                iconName: "lock"
                hiddenText: true
                maximumLength: 32
                onEdited: (value) => vm.password = value
                onAccepted: vm.login()
            }
            AuthTextField {
                objectName: "loginCodeField"
                visible: vm.codeMode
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
    }
    // The options: remember-me and the mode link at the two ends, the link
    // on a line of its own when both do not fit.
    Item {
        id: options
        width: parent.width
        readonly property real gap: 16 * Rpx.unit
        readonly property bool fits: remember.implicitWidth + modeLink.implicitWidth + gap <= width
        height: fits ? Math.max(remember.height, modeLink.height)
                     : remember.height + gap + modeLink.height
        AuthCheckBox {
            id: remember
            objectName: "loginRememberBox"
            width: Math.min(implicitWidth, options.width)
            label: vm.revision >= 0 ? vm.tr("user.remenberMe") : ""
            checked: vm.rememberMe
            onToggled: vm.toggleRemember()
        }
        AuthTextLink {
            id: modeLink
            objectName: "loginModeLink"
            width: Math.min(implicitWidth, options.width)
            x: options.fits ? options.width - width : 0
            y: options.fits ? (remember.height - height) / 2 : remember.height + options.gap
            label: vm.revision >= 0 ? vm.tr(vm.codeMode ? "user.passlogin" : "user.forgetPass") : ""
            onTapped: vm.toggleForget(!vm.codeMode)
        }
    }
    Item { width: 1; height: 36 * Rpx.unit }
    AuthButton {
        objectName: "loginButton"
        label: vm.revision >= 0 ? vm.tr("user.login") : ""
        busy: vm.busy
        onTapped: vm.login()
    }
}
