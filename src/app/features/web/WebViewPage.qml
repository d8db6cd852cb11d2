import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// A web page inside the window: its title bar, a thin progress bar while it
// loads, the failure view with a retry, else the web view. Outside the web
// window, on the desktop, the address goes to the web window after the
// first frame and this page closes.
Rectangle {
    id: page
    objectName: "webViewPage"

    property string title
    property string src
    property Item view: null
    readonly property var i18n: TessaroAppState.i18n
    function t(key) { return i18n.revision >= 0 ? i18n.text(key) : "" }

    color: "white"

    LinkPageModel {
        id: model
        url: page.src
    }

    function buildView() {
        if (view)
            WebViewHost.dispose(view)
        view = null
        if (page.src === "")
            return
        view = WebViewHost.build(page.src, percent => model.reportProgress(percent),
                                 description => model.reportError(description), holder)
    }

    Component.onCompleted: {
        buildView()
        Qt.callLater(model.pageShown)
    }

    AppTitleBar {
        id: bar
        title: page.title
    }

    Item {
        id: content
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width

        PlainText {
            objectName: "webViewNoData"
            visible: page.src === ""
            anchors.centerIn: parent
            color: AppTheme.light.secondaryText
            font.pixelSize: 28 * Rpx.unit
            text: page.t("common.noData")
        }
        Item {
            id: holder
            anchors.fill: parent
            visible: page.src !== "" && model.error === ""
        }
        Rectangle {
            objectName: "webViewProgress"
            visible: model.showProgress
            width: parent.width * model.progress / 100
            height: 4 * Rpx.unit
            color: AppTheme.light.progress
        }
        RetryView {
            objectName: "webViewFailure"
            visible: model.error !== ""
            anchors.centerIn: parent
            width: parent.width
            message: page.t("common.loadFailed")
            label: page.t("common.retry")
            onRetry: {
                model.retry()
                page.buildView()
            }
        }
    }
}
