#pragma once

// A bench floor: a bare bottom-to-top ListView showing `rows` (a string list
// model), the newest at the bottom, one plain line per row in a simple
// bubble; 500 px wide unless resized.
inline const char* const kBare = R"QML(
import QtQuick
Window {
    width: 500; height: 800; visible: true
    property var rows
    ListView {
        objectName: "list"
        anchors.fill: parent
        verticalLayoutDirection: ListView.BottomToTop
        model: rows
        delegate: Rectangle {
            required property string display
            width: ListView.view.width
            height: 56
            color: "#FFEDEDED"
            Rectangle {
                x: 60; y: 8; radius: 6; color: "white"
                width: line.implicitWidth + 24; height: 40
                Text { id: line; x: 12; y: 10; text: display; font.pixelSize: 15 }
            }
        }
    }
}
)QML";
