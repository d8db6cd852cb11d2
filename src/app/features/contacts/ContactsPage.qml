import QtQuick
import Tessaro

// Stub of the contacts list (its own screen replaces this file). The desktop
// frame gives it the highlighted row ("newFriends", "groups" or a user id)
// and, without a routed page, a pick callback.
Rectangle {
    id: page
    objectName: "contactsPage"

    property string selectedId
    property bool selectable: false
    signal contactPicked(string userId)

    color: AppTheme.light.background
    TabPageStub {
        anchors.fill: parent
        pageName: "ContactsPage"
        detail: page.selectedId
    }
}
