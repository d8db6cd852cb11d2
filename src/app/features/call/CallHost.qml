import QtQuick
import Tessaro

// Around every page of the main window: while a one-to-one call is live the
// call page is on top of the router. Shows the page unchanged.
Item {
    id: host
    objectName: "callHost"
    anchors.fill: parent

    CallRouteHost {
        id: routeHost
    }

    // The call window's diagnostics open here, over the main window, which
    // comes to the front for them.
    CallDiagnosticsOpener {
        id: windowDiagnostics
        view: host
    }
    CallWindowRequests {
        onDiagnostics: {
            if (host.Window.window) {
                host.Window.window.raise()
                host.Window.window.requestActivate()
            }
            windowDiagnostics.open()
        }
    }
}
