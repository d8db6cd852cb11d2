import QtQuick
import Tessaro

// An empty detail pane: on grey, an icon and a text centred, both grey.
Rectangle {
    id: pane
    property string icon
    property string textKey

    color: AppTheme.light.background

    Column {
        anchors.centerIn: parent
        spacing: 24 * Rpx.unit
        visible: pane.textKey !== ""
        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            source: pane.icon
            sourceSize: Qt.size(120 * Rpx.unit, 120 * Rpx.unit)
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: TessaroAppState.i18n.revision >= 0 && pane.textKey !== ""
                  ? TessaroAppState.i18n.text(pane.textKey) : ""
            color: AppTheme.light.hint
            font.pixelSize: 28 * Rpx.unit
        }
    }
}
