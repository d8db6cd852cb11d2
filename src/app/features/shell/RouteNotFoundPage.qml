import QtQuick
import Tessaro

// The page of a location that matches no route: the whole location, query
// included, as plain text.
Rectangle {
    id: page
    objectName: "routeNotFoundPage"

    property string path

    color: AppTheme.light.background

    AppTitleBar {
        id: bar
        title: TessaroAppState.i18n.revision >= 0 ? TessaroAppState.i18n.text("common.pageNotFound") : ""
    }
    PlainText {
        objectName: "routeNotFoundText"
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 40 * Rpx.unit
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: AppTheme.light.secondaryText
        font.pixelSize: 28 * Rpx.unit
        text: TessaroAppState.i18n.revision >= 0
              ? TessaroAppState.i18n.text("common.routeUnmatched", { path: page.path }) : ""
    }
}
