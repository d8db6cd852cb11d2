import QtQuick
import Tessaro

// Tells that a link was blocked. The address is only shown, never opened.
LinkNoticePage {
    id: page
    objectName: "linkBlockedPage"

    property string url
    readonly property var i18n: TessaroAppState.i18n
    function t(key) { return i18n.revision >= 0 ? i18n.text(key) : "" }

    LinkPageModel {
        id: model
    }

    barTitle: t("link.blockedAppBar")
    sign: "!"
    signColor: AppTheme.light.toneDanger
    heading: t("link.blockedTitle")
    body: t("link.blockedBody")

    Rectangle {
        visible: page.url !== ""
        width: parent.width
        height: blockedUrl.implicitHeight + 32 * Rpx.unit
        radius: 8 * Rpx.unit
        color: "#F3F3F3"
        PlainText {
            id: blockedUrl
            objectName: "linkUrl"
            anchors.centerIn: parent
            width: parent.width - 32 * Rpx.unit
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WrapAnywhere
            font.pixelSize: 24 * Rpx.unit
            color: AppTheme.light.secondaryText
            text: page.url
        }
    }

    buttons: [
        LinkButton {
            objectName: "linkBack"
            text: page.t("common.back")
            onClicked: model.close()
        }
    ]
}
