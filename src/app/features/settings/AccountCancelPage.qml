import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// Deleting the account ("/mine/secure/cancel"): what it means, the
// password, and the red button.
Rectangle {
    id: page
    objectName: "accountCancelPage"
    color: AppTheme.light.background
    property alias model: cancel

    AccountCancelPageModel {
        id: cancel
        view: page
    }

    AppTitleBar {
        id: bar
        title: cancel.revision, cancel.tr("user.cancelAccount")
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
            y: 20 * Rpx.unit
            width: parent.width
            spacing: 20 * Rpx.unit
            Rectangle {
                width: parent.width
                height: intro.height + 40 * Rpx.unit
                color: "white"
                Column {
                    id: intro
                    x: 30 * Rpx.unit
                    y: 20 * Rpx.unit
                    width: parent.width - 60 * Rpx.unit
                    spacing: 12 * Rpx.unit
                    PlainText {
                        width: parent.width
                        text: cancel.revision, cancel.tr("user.cancelIntro")
                        lineHeight: 1.6
                        font.pixelSize: 28 * Rpx.unit
                    }
                    Repeater {
                        model: ["user.cancelBullet1", "user.cancelBullet2", "user.cancelBullet3"]
                        delegate: Row {
                            required property string modelData
                            width: intro.width
                            PlainText {
                                id: dot
                                wrapMode: Text.NoWrap
                                text: "· "
                                font.pixelSize: 26 * Rpx.unit
                                color: AppTheme.light.secondaryText
                            }
                            PlainText {
                                width: parent.width - dot.width
                                text: cancel.revision, cancel.tr(modelData)
                                lineHeight: 1.4
                                font.pixelSize: 26 * Rpx.unit
                                color: AppTheme.light.secondaryText
                            }
                        }
                    }
                }
            }
            Rectangle {
                width: parent.width
                height: passwordColumn.height + 40 * Rpx.unit
                color: "white"
                Column {
                    id: passwordColumn
                    x: 30 * Rpx.unit
                    y: 20 * Rpx.unit
                    width: parent.width - 60 * Rpx.unit
                    spacing: 12 * Rpx.unit
                    PlainText {
                        text: cancel.revision, cancel.tr("user.cancelPassword")
                        font.pixelSize: 30 * Rpx.unit
                        color: "#1A1A1A"
                    }
                    TextField {
                        objectName: "cancelPasswordField"
                        width: parent.width
                        padding: 0
                        background: Item {}
                        echoMode: TextInput.Password
                        inputMethodHints: Qt.ImhSensitiveData | Qt.ImhHiddenText
                                          | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                        font.pixelSize: 28 * Rpx.unit
                        placeholderTextColor: AppTheme.light.hint
                        placeholderText: cancel.revision, cancel.tr("user.cancelPasswordHint")
                        text: cancel.password
                        onTextEdited: cancel.password = text
                    }
                }
            }
            Rectangle {
                objectName: "cancelSubmit"
                readonly property bool enabled: cancel.password.length > 0 && !cancel.submitting
                x: 30 * Rpx.unit
                width: parent.width - 60 * Rpx.unit
                height: 88 * Rpx.unit
                radius: 10 * Rpx.unit
                color: AppTheme.light.toneDanger
                opacity: enabled ? 1 : 0.5
                PlainText {
                    visible: !cancel.submitting
                    anchors.centerIn: parent
                    wrapMode: Text.NoWrap
                    text: cancel.revision, cancel.tr("user.cancelSubmit")
                    font.pixelSize: 32 * Rpx.unit
                    color: "white"
                }
                BusyIndicator {
                    anchors.centerIn: parent
                    width: 48 * Rpx.unit
                    height: width
                    visible: cancel.submitting
                    running: visible
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: parent.enabled
                    onClicked: cancel.submit()
                }
            }
        }
    }
}
