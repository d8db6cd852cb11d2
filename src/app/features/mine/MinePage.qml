import QtQuick
import Tessaro

// Stub of the mine tab (its own screen replaces this file).
Rectangle {
    objectName: "minePage"
    color: AppTheme.light.background
    TabPageStub {
        anchors.fill: parent
        pageName: "MinePage"
    }
}
