import QtQuick
import QtWebEngine

// The embedded web view that SystemWebViewHost builds. Nothing loads until it
// is first shown; then it loads `target` once, or reports `refusal` instead
// when the address was refused. It reports every loading-progress percent,
// the description of every failed load and the page's title. JavaScript runs
// as on any page; the page gets no bridge to the application.
//
// What the page itself asks for is judged by `judge`: a navigation or a
// redirect to anything but http(s) is ignored, a new window becomes
// newTabRequested after the same check, every feature permission (camera,
// microphone, location, notifications, screen capture) is denied and every
// download refused.
WebEngineView {
    id: view
    objectName: "systemWebView"

    // The address to load: already parsed and checked, http or https only.
    property url target
    // Why the address was refused; it then loads nothing.
    property string refusal
    property bool started: false
    property QtObject judge: null

    signal progressReported(int percent)
    signal errorReported(string description)
    signal titleReported(string title)
    signal newTabRequested(url address)

    readonly property bool shown: visible && Window.window !== null

    anchors.fill: parent

    function startOnce() {
        if (started || !shown)
            return
        started = true
        if (refusal !== "")
            errorReported(refusal)
        else
            url = target
    }

    onShownChanged: startOnce()
    Component.onCompleted: {
        startOnce()
        view.profile.downloadRequested.connect(view.refuseDownload)
    }

    function refuseDownload(download) {
        if (download.view !== view)
            return
        download.cancel()
        if (judge)
            judge.refused("download")
    }

    onLoadProgressChanged: {
        if (started && refusal === "")
            progressReported(loadProgress)
    }
    onLoadingChanged: function (info) {
        if (info.status === WebEngineView.LoadFailedStatus)
            errorReported(info.errorString)
    }
    onTitleChanged: titleReported(title)
    onNavigationRequested: function (request) {
        if (!judge || !judge.mayOpen(request.url))
            request.reject()
    }
    onNewWindowRequested: function (request) {
        // Never opened here: a permitted address becomes a tab.
        if (judge && judge.mayOpen(request.requestedUrl))
            newTabRequested(request.requestedUrl)
    }
    onFeaturePermissionRequested: function (securityOrigin, feature) {
        view.grantFeaturePermission(securityOrigin, feature, false)
        if (judge)
            judge.refused("feature " + feature)
    }
}
