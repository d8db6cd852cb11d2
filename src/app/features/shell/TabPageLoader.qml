import QtQuick

// A tab's page, made the first time its tab shows and kept from then on (so
// it keeps its scroll position): a window's first frame waits only for the
// page it shows.
Loader {
    // True while the tab is the one chosen.
    property bool shown: false

    active: false
    onShownChanged: if (shown) active = true
    Component.onCompleted: if (shown) active = true
}
