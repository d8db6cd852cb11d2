import QtQuick
import Tessaro

// Tells the user that system notifications are off, above the conversation
// list; takes no space at all while there is nothing to tell (always on the
// desktop).
Item {
    id: banner
    objectName: "systemHealthBanner"

    SystemHealthBannerModel { id: model }

    readonly property bool shown: model.hint !== "none" && model.hint !== ""
    width: parent ? parent.width : 0
    height: shown ? 88 * Rpx.unit : 0
    visible: shown

    Rectangle {
        anchors.fill: parent
        color: "#FDECEC"
        Image {
            id: icon
            anchors.left: parent.left
            anchors.leftMargin: 28 * Rpx.unit
            anchors.verticalCenter: parent.verticalCenter
            source: "qrc:/assets/icons/notifications-off.svg"
            sourceSize: Qt.size(40 * Rpx.unit, 40 * Rpx.unit)
        }
        Text {
            anchors.left: icon.right
            anchors.leftMargin: 16 * Rpx.unit
            anchors.right: chevron.left
            anchors.verticalCenter: parent.verticalCenter
            elide: Text.ElideRight
            text: TessaroAppState.i18n.revision >= 0 ? TessaroAppState.i18n.text("system.notNotify") : ""
            color: AppTheme.light.text
            font.pixelSize: 26 * Rpx.unit
        }
        Text {
            id: chevron
            anchors.right: parent.right
            anchors.rightMargin: 28 * Rpx.unit
            anchors.verticalCenter: parent.verticalCenter
            text: "\u203a"
            color: AppTheme.light.hint
            font.pixelSize: 40 * Rpx.unit
        }
        MouseArea {
            anchors.fill: parent
            onClicked: model.fix()
        }
    }
}
