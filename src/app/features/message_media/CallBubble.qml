import QtQuick
import Tessaro

// A call record: the camera or receiver and the record's text, the icon
// next to the tail. A record longer than the row (a group call's, with its
// duration, on a phone-wide window) wraps rather than losing its end.
Rectangle {
    id: view
    objectName: "callBubble"
    property var media: ({})
    property bool mine: false
    property real maxWidth: 500
    signal tapped()

    readonly property real unit: Rpx.unit

    width: Math.min(row.implicitWidth + 48 * unit, maxWidth)
    height: Math.max(88 * unit, row.implicitHeight + 32 * unit)
    radius: 20 * unit
    color: mine ? "#FF95EC69" : "#FFFFFFFF"

    Row {
        id: row
        x: 24 * view.unit
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12 * view.unit
        layoutDirection: view.mine ? Qt.RightToLeft : Qt.LeftToRight
        MediaIcon {
            objectName: "callIcon"
            name: view.media.video ? "camera" : "phone"
            color: "#FF111111"
            width: 34 * view.unit
            height: width
            anchors.verticalCenter: parent.verticalCenter
        }
        PlainText {
            objectName: "callText"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, view.maxWidth - 94 * view.unit)
            text: view.media.text || ""
            color: "#FF111111"
            font.pixelSize: 26 * view.unit
            wrapMode: Text.Wrap
        }
    }
    TapHandler { onTapped: view.tapped() }
}
