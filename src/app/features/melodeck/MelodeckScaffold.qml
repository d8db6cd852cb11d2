import QtQuick
import Tessaro

// The frame of every music page but the player page: the title bar with the
// back control while there is a page to go back to, the page's body taking
// the height that is left, and the mini player under it (no space while
// nothing is queued).
Rectangle {
    id: scaffold

    property string title
    // Items for the right end of the title bar.
    property alias actions: actionRow.data
    default property alias body: bodyArea.data
    property color background: "#FFFFFF"
    readonly property alias bodyItem: bodyArea

    color: background

    AppTitleBar {
        id: bar
        title: scaffold.title
        Row {
            id: actionRow
            anchors.right: parent.right
            anchors.rightMargin: 16 * Rpx.unit
            anchors.bottom: parent.bottom
            height: Rpx.customBarHeight
            spacing: 8 * Rpx.unit
        }
    }
    Item {
        id: bodyArea
        objectName: "melodeckScaffoldBody"
        anchors.top: bar.bottom
        anchors.bottom: mini.top
        width: parent.width
        clip: true
    }
    MelodeckMiniPlayer {
        id: mini
        anchors.bottom: parent.bottom
        width: parent.width
    }
}
