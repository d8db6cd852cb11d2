import QtQuick

// A bare window root that shows only its kind, for the window runtime's own
// tests: a window opened without its start-up and pages, to check its native
// side and channels. The product's child windows start on ChildWindowRoot.qml.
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
