import QtQuick
import Tessaro

// "/login" and "/mine/accounts/add": the sign-in form on the phone layout,
// or the QR-first desktop login view on a wide desktop window.
Item {
    id: page
    objectName: "loginPage"
    property bool addAccount: false
    property string account: ""
    property alias model: vm
    readonly property bool wide: DesktopFlags.wideLayout(Window.width)

    LoginViewModel {
        id: vm
        addAccount: page.addAccount
        routeAccount: page.account
    }

    Loader {
        anchors.fill: parent
        sourceComponent: page.wide ? wideLayout : narrowLayout
    }

    Component {
        id: narrowLayout
        AuthScaffold {
            objectName: "loginScaffold"
            footer: vm.footer
            backVisible: vm.addAccount
            onBack: vm.goBack()
            Item { width: 1; height: 34 * Rpx.unit }
            AuthBrand {
                width: parent.width
                title: vm.title
                subtitle: vm.revision >= 0 ? vm.tr(vm.subtitleKey) : ""
            }
            Item { width: 1; height: 46 * Rpx.unit }
            LoginForm {
                vm: page.model
            }
            Item { width: 1; height: 30 * Rpx.unit; visible: vm.registerVisible }
            Item {
                visible: vm.registerVisible
                width: parent.width
                height: registerButton.height
                AuthSecondaryButton {
                    id: registerButton
                    objectName: "loginRegisterButton"
                    x: 40 * Rpx.unit
                    width: parent.width - 80 * Rpx.unit
                    label: vm.revision >= 0 ? vm.tr("user.register") : ""
                    onTapped: vm.openRegister()
                }
            }
            Item { width: 1; height: 34 * Rpx.unit; visible: vm.demoHintVisible }
            Rectangle {
                objectName: "loginDemoHint"
                visible: vm.demoHintVisible
                x: 40 * Rpx.unit
                width: parent.width - 80 * Rpx.unit
                height: hintColumn.implicitHeight + 40 * Rpx.unit
                radius: 18 * Rpx.unit
                color: Qt.rgba(7 / 255, 193 / 255, 96 / 255, 0.08)
                Image {
                    x: 24 * Rpx.unit
                    y: 22 * Rpx.unit
                    width: 36 * Rpx.unit
                    height: width
                    sourceSize: Qt.size(48, 48)
                    source: "qrc:/assets/icons/auth_info_green.svg"
                }
                Column {
                    id: hintColumn
                    x: 76 * Rpx.unit
                    y: 20 * Rpx.unit
                    width: parent.width - x - 24 * Rpx.unit
                    spacing: 6 * Rpx.unit
                    Repeater {
                        model: ["user.demoHintTitle", "user.demoHintAccount", "user.demoHintPassword"]
                        delegate: Text {
                            required property string modelData
                            required property int index
                            width: hintColumn.width
                            wrapMode: Text.Wrap
                            textFormat: Text.PlainText
                            text: vm.revision >= 0 ? vm.tr(modelData) : ""
                            color: "#3C4046"
                            font.pixelSize: 24 * Rpx.unit
                            font.bold: index === 0
                        }
                    }
                }
            }
        }
    }

    Component {
        id: wideLayout
        DesktopLoginView {
            title: vm.title
            subtitle: vm.revision >= 0 ? vm.tr(vm.subtitleKey) : ""
            footer: vm.footer
            backVisible: vm.addAccount
            addAccount: vm.addAccount
            onBack: vm.goBack()
            form: Component {
                LoginForm {
                    vm: page.model
                    inset: 0
                }
            }
        }
    }
}
