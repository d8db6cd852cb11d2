import QtQuick
import Tessaro

// Stub of the discover tab (its own screen replaces this file).
Rectangle {
    objectName: "compassPage"
    color: "white"
    TabPageStub {
        anchors.fill: parent
        pageName: "CompassPage"
    }
}
