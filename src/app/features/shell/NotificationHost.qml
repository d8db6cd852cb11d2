import QtQuick
import Tessaro

// Around every page of the main window: keeps the application foreground
// flag following the application's state and, once per window, opens the
// conversation of the notification that launched the application. Shows
// its content unchanged.
Item {
    objectName: "notificationHost"
    anchors.fill: parent

    NotificationHostModel {}
}
