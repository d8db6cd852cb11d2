import QtQuick

// A bare window root that shows only its kind: for a window opened without
// its start-up and pages (the window runtime's own checks of a window's
// native side and channels). Child windows start on ChildWindowRoot.qml.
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
