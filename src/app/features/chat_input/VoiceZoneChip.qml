import QtQuick

// A zone of the recording overlay: an arrow and its label, bright while the
// pointer is in it.
Rectangle {
    id: chip

    property string label
    property string arrow
    property bool current: false
    // Fixed desktop sizes instead of design pixels.
    property bool compact: false
    property real unit: 1
    property real restOpacity: 0.72

    readonly property real textSize: compact ? 12 : 28 * unit
    width: row.implicitWidth + (compact ? 20 : 48 * unit)
    height: row.implicitHeight + (compact ? 10 : 28 * unit)
    radius: compact ? 8 : height / 2
    color: current ? "#66FFFFFF" : "#21FFFFFF"

    Row {
        id: row
        anchors.centerIn: parent
        spacing: chip.compact ? 4 : 10 * chip.unit
        Text {
            text: chip.arrow
            color: "white"
            opacity: chip.current ? 1 : chip.restOpacity
            font.pixelSize: chip.compact ? 16 : 34 * chip.unit
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            text: chip.label
            color: "white"
            opacity: chip.current ? 1 : chip.restOpacity
            font.pixelSize: chip.textSize
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
