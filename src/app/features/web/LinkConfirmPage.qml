import QtQuick
import Tessaro

// Asks before a third party's link opens: its host and address, continue
// (only with an address) and cancel.
LinkNoticePage {
    id: page
    objectName: "linkConfirmPage"

    property string url
    readonly property var i18n: TessaroAppState.i18n
    function t(key, params) { return i18n.revision >= 0 ? i18n.text(key, params) : "" }

    LinkPageModel {
        id: model
        url: page.url
    }

    barTitle: t("link.confirmTitle")
    sign: "?"
    signColor: "#B0B0B0"
    heading: t("link.confirmHeading")
    body: t("link.confirmBody")

    PlainText {
        objectName: "linkHost"
        visible: model.host !== ""
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: 28 * Rpx.unit
        color: AppTheme.light.text
        text: visible ? page.t("link.providedBy", { host: model.host }) : ""
    }
    PlainText {
        objectName: "linkUrl"
        visible: page.url !== ""
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WrapAnywhere
        font.pixelSize: 24 * Rpx.unit
        color: AppTheme.light.secondaryText
        text: page.url
    }

    buttons: [
        LinkButton {
            objectName: "linkContinue"
            text: page.t("link.confirmContinue")
            enabled: page.url !== ""
            onClicked: model.continueToLink()
        },
        LinkButton {
            objectName: "linkCancel"
            filled: false
            text: page.t("common.cancel")
            onClicked: model.close()
        }
    ]
}
