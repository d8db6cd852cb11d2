import QtQuick

// A tab's page, made the first time its tab shows and kept from then on (so
// it keeps its scroll position): a window's first frame waits only for the
// page it shows. A page given as `page` (its file, with `pageProperties` as
// its first values, bindings through Qt.binding) is not even read before
// that, so the types of a tab never shown are never loaded.
Loader {
    // True while the tab is the one chosen.
    property bool shown: false
    property url page
    property var pageProperties: ({})

    function open() {
        if (active)
            return
        active = true
        if (page.toString() !== "")
            setSource(page, pageProperties)
    }

    active: false
    onShownChanged: if (shown) open()
    Component.onCompleted: if (shown) open()
}
