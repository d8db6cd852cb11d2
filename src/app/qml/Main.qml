import QtQuick

Window {
    id: root
    objectName: "mainWindow"

    // A start-up failure the user must see instead of an empty window.
    property string startupError: ""

    width: 1200
    height: 800
    title: "Tessaro"
    color: "#EDEDED"

    Item {
        id: rootView
        objectName: "rootView"
        anchors.fill: parent
    }

    Text {
        objectName: "startupError"
        visible: root.startupError !== ""
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 560)
        text: root.startupError
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        color: "#E54D42"
        font.pixelSize: 16
    }
}
