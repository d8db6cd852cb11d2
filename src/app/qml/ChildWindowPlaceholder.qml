import QtQuick

// The root of a child window until its own pages exist: it shows its kind.
// Created hidden; the window shows itself once titled, sized and centred.
Window {
    id: root
    objectName: "childWindow"

    property string kind: ""

    visible: false
    color: "#EDEDED"

    Text {
        objectName: "childKind"
        anchors.centerIn: parent
        text: root.kind
        textFormat: Text.PlainText
        color: "#333333"
        font.pixelSize: 16
    }
}
