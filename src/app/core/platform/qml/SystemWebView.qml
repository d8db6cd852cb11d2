import QtQuick
import QtWebEngine

// The embedded web view that SystemWebViewHost builds. Nothing loads until it
// is first shown; then it loads `target` once, or reports `refusal` instead
// when the address was refused. It reports every loading-progress percent and
// the description of every failed load. A new view loads again. JavaScript
// runs as on any page; the page gets no bridge to the application.
WebEngineView {
    id: view
    objectName: "systemWebView"

    // The address to load: already parsed and checked, http or https only.
    property url target
    // Why the address was refused; it then loads nothing.
    property string refusal
    property bool started: false

    signal progressReported(int percent)
    signal errorReported(string description)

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
    Component.onCompleted: startOnce()

    onLoadProgressChanged: {
        if (started && refusal === "")
            progressReported(loadProgress)
    }
    onLoadingChanged: function (info) {
        if (info.status === WebEngineView.LoadFailedStatus)
            errorReported(info.errorString)
    }
}
