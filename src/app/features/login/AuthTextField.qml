import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// One rounded input row: icon, the text, an optional code button and, for
// hidden text, the show toggle. The limit holds for typing and paste alike
// (the input cuts a longer paste). Only the user's edits reach `edited`;
// text set through `text` by the screen does not.
Rectangle {
    id: field
    property alias text: input.text
    property string hint
    property string iconName: "person"
    property bool hiddenText: false
    property int maximumLength: 32
    property bool digits: false
    property string codeLabel: ""
    property alias input: input
    // Taken once: a rebuild with new inputs leaves it as the user set it.
    property bool hidden: false
    signal edited(string text)
    signal codeTapped()
    signal accepted()

    Component.onCompleted: hidden = hiddenText

    width: parent ? parent.width : 0
    height: 88 * Rpx.unit
    radius: 18 * Rpx.unit
    color: input.activeFocus ? "white" : "#F5F6F7"
    border.color: input.activeFocus ? "#07C160" : "#E6E8EB"
    border.width: input.activeFocus ? 2 : 1
    Behavior on color { ColorAnimation { duration: 160 } }
    Behavior on border.color { ColorAnimation { duration: 160 } }

    Image {
        id: icon
        x: 24 * Rpx.unit
        anchors.verticalCenter: parent.verticalCenter
        width: 36 * Rpx.unit
        height: width
        sourceSize: Qt.size(48, 48)
        source: "qrc:/assets/icons/auth_" + field.iconName + (input.activeFocus ? "_green" : "") + ".svg"
    }
    TextInput {
        id: input
        objectName: "authInput"
        anchors.left: icon.right
        anchors.leftMargin: 16 * Rpx.unit
        anchors.right: trailing.left
        anchors.rightMargin: 12 * Rpx.unit
        anchors.verticalCenter: parent.verticalCenter
        clip: true
        maximumLength: field.maximumLength
        echoMode: field.hidden ? TextInput.Password : TextInput.Normal
        passwordCharacter: "\u2022"
        inputMethodHints: field.digits ? Qt.ImhDigitsOnly : Qt.ImhNone
        selectByMouse: true
        color: "#1A1A1A"
        font.pixelSize: 30 * Rpx.unit
        onTextEdited: field.edited(text)
        onAccepted: field.accepted()
        Text {
            anchors.verticalCenter: parent.verticalCenter
            visible: input.text.length === 0
            textFormat: Text.PlainText
            text: field.hint
            color: "#B4B8BD"
            font.pixelSize: 28 * Rpx.unit
            elide: Text.ElideRight
            width: input.width
        }
    }
    Row {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: 20 * Rpx.unit
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12 * Rpx.unit
        AuthCodeButton {
            visible: field.codeLabel !== ""
            anchors.verticalCenter: parent.verticalCenter
            label: field.codeLabel
            onTapped: field.codeTapped()
        }
        Image {
            objectName: "authHideToggle"
            visible: field.hiddenText
            anchors.verticalCenter: parent.verticalCenter
            width: 38 * Rpx.unit
            height: width
            sourceSize: Qt.size(48, 48)
            source: field.hidden ? "qrc:/assets/icons/auth_eye_off.svg" : "qrc:/assets/icons/auth_eye.svg"
            MouseArea {
                anchors.fill: parent
                anchors.margins: -10
                cursorShape: Qt.PointingHandCursor
                onClicked: field.hidden = !field.hidden
            }
        }
    }
}
