import QtQuick
import Tessaro

// One page of the router's stack: makes the page of its route and places it
// as the route says (alone, or in the detail pane of the desktop frame
// through DesktopPageFrame on the wide layout).
Item {
    id: host
    objectName: "routePage"

    property var route: null
    readonly property string location: route ? route.location : ""
    readonly property var placement: route ? route.placement : ({})
    property Item page: null

    Component {
        id: frameComponent
        DesktopPageFrame {}
    }

    Component.onCompleted: {
        if (!route)
            return
        const framed = placement.kind === "page"
        let holder = host
        if (framed)
            holder = frameComponent.createObject(host, {
                section: placement.section,
                paneId: placement.paneId,
                conversationId: placement.conversationId
            })
        const made = Router.component(route.component).createObject(holder, route.properties)
        // A page that leaves on its own (the group call's) does so by its key.
        if (made && "routeKey" in made)
            made.routeKey = route.key
        page = made ? made : Router.component("RouteNotFoundPage").createObject(holder, {
            path: route.location
        })
        if (framed)
            holder.page = page
        else
            page.anchors.fill = host
    }
}
