import QtQuick
import Tessaro

// Around every page of the main window: while a one-to-one call is live the
// call page is on top of the router. Shows the page unchanged.
Item {
    objectName: "callHost"
    anchors.fill: parent

    CallRouteHost {
        id: routeHost
    }
}
