import QtQuick
import Tessaro

// Stands in for a screen that has not landed yet: the route's path, the
// screen it will show and the arguments that screen will get.
Rectangle {
    id: page
    objectName: "routeStubPage"

    property string routePath
    property string routeScreen
    property var routeArguments: ({})

    color: AppTheme.light.background

    function argumentLines() {
        const lines = []
        for (const key in routeArguments) {
            const value = routeArguments[key]
            lines.push(key + " = " + (value === undefined || value === null ? "" : String(value)))
        }
        return lines.join("\n")
    }

    AppTitleBar {
        id: bar
        title: page.routeScreen
    }
    Column {
        anchors.top: bar.bottom
        anchors.topMargin: 40 * Rpx.unit
        anchors.horizontalCenter: parent.horizontalCenter
        width: parent.width - 64 * Rpx.unit
        spacing: 20 * Rpx.unit
        PlainText {
            objectName: "routeStubPath"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: page.routePath
            font.pixelSize: 30 * Rpx.unit
        }
        PlainText {
            objectName: "routeStubArguments"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: page.argumentLines()
            color: AppTheme.light.secondaryText
            font.pixelSize: 26 * Rpx.unit
        }
    }
}
