import QtQuick
import Tessaro

// The call settings' route row: TURN relay available (green) or STUN only
// (orange); a tap opens the route sheet.
MineListItem {
    id: row
    objectName: "callRouteRow"
    property alias model: route

    CallRouteRowModel {
        id: route
        view: row
    }

    title: route.revision, route.tr("call.route")
    value: route.revision, route.tr(route.valueKey)
    valueColor: route.valueColor
    tappable: true
    showArrow: true
    onTapped: route.openSheet(sheetContent)

    Component {
        id: sheetContent
        CallRouteSheet { content: route.sheet }
    }
}
