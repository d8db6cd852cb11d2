import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// The screen of a step wizard: a title bar whose back walks one step back,
// the current step's row (label, field, send-code button) with its hint,
// and the action button.
Rectangle {
    id: page
    color: AppTheme.light.background

    property StepWizardModel wizard

    Rectangle {
        id: bar
        width: parent.width
        height: Rpx.customBarHeight + Rpx.statusBarHeight
        OverlayKeepOut { anchors.fill: parent }
        color: AppTheme.light.titleBar
        Text {
            objectName: "wizardBack"
            anchors.left: parent.left
            anchors.leftMargin: 24 * Rpx.unit
            anchors.verticalCenter: titleText.verticalCenter
            textFormat: Text.PlainText
            text: "\u2039"
            font.pixelSize: 56 * Rpx.unit
            color: AppTheme.light.titleText
            MouseArea {
                anchors.fill: parent
                anchors.margins: -16
                onClicked: page.wizard.back()
            }
        }
        PlainText {
            id: titleText
            anchors.horizontalCenter: parent.horizontalCenter
            y: Rpx.statusBarHeight + (Rpx.customBarHeight - height) / 2
            wrapMode: Text.NoWrap
            text: page.wizard ? page.wizard.title : ""
            font.pixelSize: 34 * Rpx.unit
            font.bold: true
            color: AppTheme.light.titleText
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 0.5
            color: AppTheme.light.hairline
        }
    }

    Column {
        anchors.top: bar.bottom
        anchors.topMargin: 20 * Rpx.unit
        width: parent.width
        spacing: 40 * Rpx.unit

        Rectangle {
            width: parent.width
            height: fieldRow.height + hintText.height + 30 * Rpx.unit
            color: "white"
            Item {
                id: fieldRow
                x: 30 * Rpx.unit
                width: parent.width - 60 * Rpx.unit
                height: 96 * Rpx.unit
                PlainText {
                    id: labelText
                    objectName: "wizardLabel"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, parent.width * 0.4)
                    wrapMode: Text.NoWrap
                    elide: Text.ElideRight
                    text: page.wizard ? page.wizard.label : ""
                    font.pixelSize: 30 * Rpx.unit
                    color: "#1A1A1A"
                }
                TextField {
                    id: input
                    objectName: "wizardField"
                    anchors.left: labelText.right
                    anchors.leftMargin: 20 * Rpx.unit
                    anchors.right: sendButton.visible ? sendButton.left : parent.right
                    anchors.rightMargin: sendButton.visible ? 20 * Rpx.unit : 0
                    anchors.verticalCenter: parent.verticalCenter
                    padding: 0
                    background: Item {}
                    horizontalAlignment: TextInput.AlignRight
                    font.pixelSize: 28 * Rpx.unit
                    color: "#1A1A1A"
                    placeholderTextColor: AppTheme.light.hint
                    placeholderText: page.wizard ? page.wizard.placeholder : ""
                    echoMode: page.wizard && page.wizard.hidden ? TextInput.Password : TextInput.Normal
                    inputMethodHints: (page.wizard && page.wizard.hidden
                                       ? Qt.ImhSensitiveData | Qt.ImhHiddenText : 0)
                                      | (page.wizard && page.wizard.digits ? Qt.ImhDigitsOnly : 0)
                                      | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                    text: page.wizard ? page.wizard.text : ""
                    onTextEdited: page.wizard.text = text
                }
                Text {
                    id: sendButton
                    objectName: "wizardSendCode"
                    visible: page.wizard && page.wizard.sendsCode
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    text: page.wizard ? page.wizard.sendCodeText : ""
                    font.pixelSize: 28 * Rpx.unit
                    color: page.wizard && page.wizard.countdown > 0 ? AppTheme.light.hint : "#07C160"
                    MouseArea {
                        anchors.fill: parent
                        anchors.margins: -10
                        enabled: page.wizard && !page.wizard.sending && page.wizard.countdown === 0
                        onClicked: page.wizard.sendCode()
                    }
                }
            }
            PlainText {
                id: hintText
                objectName: "wizardHint"
                x: 30 * Rpx.unit
                anchors.top: fieldRow.bottom
                width: parent.width - 60 * Rpx.unit
                text: page.wizard ? page.wizard.hint : ""
                font.pixelSize: 24 * Rpx.unit
                color: AppTheme.light.hint
            }
        }
        Rectangle {
            objectName: "wizardAction"
            readonly property bool enabled: page.wizard && page.wizard.filled && !page.wizard.submitting
            x: 30 * Rpx.unit
            width: parent.width - 60 * Rpx.unit
            height: 88 * Rpx.unit
            radius: 10 * Rpx.unit
            color: enabled ? "#07C160" : "#A0E5BE"
            PlainText {
                visible: !page.wizard || !page.wizard.submitting
                anchors.centerIn: parent
                wrapMode: Text.NoWrap
                text: page.wizard ? page.wizard.actionText : ""
                font.pixelSize: 32 * Rpx.unit
                color: "white"
            }
            BusyIndicator {
                anchors.centerIn: parent
                width: 48 * Rpx.unit
                height: width
                visible: page.wizard && page.wizard.submitting
                running: visible
            }
            MouseArea {
                anchors.fill: parent
                enabled: parent.enabled
                onClicked: page.wizard.next()
            }
        }
    }
}
