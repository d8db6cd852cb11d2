import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// The search row of the people and group pages: a magnifier, the field and,
// when it has a label, a search button (filled blue or flat).
Item {
    id: root

    property alias text: field.text
    property alias fieldName: field.objectName
    property alias buttonName: button.objectName
    property string placeholder
    // No button without a label.
    property string buttonText
    property bool filledButton: false
    property bool buttonEnabled: true
    property real iconSize: 32
    property real fontSize: 26

    signal accepted(string text)
    signal edited(string text)
    signal searchPressed(string text)

    function focusField() { field.forceActiveFocus() }

    Image {
        id: glass
        x: 30 * Rpx.unit
        anchors.verticalCenter: parent.verticalCenter
        width: root.iconSize * Rpx.unit
        height: width
        sourceSize: Qt.size(width, height)
        source: "qrc:/assets/icons/search-grey.svg"
    }
    TextField {
        id: field
        anchors.left: glass.right
        anchors.leftMargin: 14 * Rpx.unit
        anchors.right: button.visible ? button.left : parent.right
        anchors.rightMargin: (button.visible ? 16 : 30) * Rpx.unit
        anchors.verticalCenter: parent.verticalCenter
        placeholderText: root.placeholder
        font.pixelSize: root.fontSize * Rpx.unit
        background: Item {}
        onAccepted: root.accepted(text)
        onTextEdited: root.edited(text)
    }
    Button {
        id: button
        visible: root.buttonText !== ""
        anchors.right: parent.right
        anchors.rightMargin: (root.filledButton ? 30 : 20) * Rpx.unit
        anchors.verticalCenter: parent.verticalCenter
        flat: !root.filledButton
        enabled: root.buttonEnabled
        onClicked: root.searchPressed(field.text)
        contentItem: Text {
            text: root.buttonText
            color: root.filledButton ? "white" : "#0389FB"
            font.pixelSize: 26 * Rpx.unit
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            visible: root.filledButton
            implicitWidth: 120 * Rpx.unit
            implicitHeight: 60 * Rpx.unit
            radius: 8 * Rpx.unit
            color: button.enabled ? "#0389FB" : "#9CCFFD"
        }
    }
}
