import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// One tab's page of the web window: a thin progress bar while it loads, the
// failure view with a retry after a failed load, else its web view. Kept
// alive while the tab exists, so switching tabs keeps the page as it was.
Item {
    id: page
    objectName: "webTabPage"

    property int tabId: 0
    property string url
    property int progress: 0
    property string error: ""
    property Item view: null

    signal pageTitleReported(int tabId, string title)
    signal newTabRequested(string address)

    function buildView() {
        if (view)
            WebViewHost.dispose(view)
        view = WebViewHost.build(page.url,
                                 percent => { if (percent !== page.progress) page.progress = percent },
                                 description => page.error = description,
                                 holder)
        if (view && view.titleReported !== undefined)
            view.titleReported.connect(title => page.pageTitleReported(page.tabId, title))
        if (view && view.newTabRequested !== undefined)
            view.newTabRequested.connect(address => page.newTabRequested(address.toString()))
    }
    function retry() {
        error = ""
        progress = 0
        buildView()
    }

    Component.onCompleted: buildView()

    Item {
        id: holder
        anchors.fill: parent
        visible: page.error === ""
    }

    Rectangle {
        objectName: "webTabProgress"
        visible: page.progress > 0 && page.progress < 100 && page.error === ""
        anchors.top: parent.top
        anchors.left: parent.left
        width: parent.width * page.progress / 100
        height: 3
        color: AppTheme.light.progress
    }

    Column {
        objectName: "webTabFailure"
        visible: page.error !== ""
        anchors.centerIn: parent
        spacing: 12

        PlainText {
            anchors.horizontalCenter: parent.horizontalCenter
            color: AppTheme.light.secondaryText
            font.pixelSize: 14
            text: TessaroAppState.i18n.revision >= 0 ? TessaroAppState.i18n.text("common.loadFailed") : ""
        }
        Button {
            objectName: "webTabRetry"
            anchors.horizontalCenter: parent.horizontalCenter
            text: TessaroAppState.i18n.revision >= 0 ? TessaroAppState.i18n.text("common.retry") : ""
            flat: true
            background: Rectangle {
                radius: 4
                border.color: AppTheme.light.hairline
                color: "transparent"
            }
            onClicked: page.retry()
        }
    }
}
