import QtQuick
import QtQuick.Controls.Basic

// The name of a rail item after a moment of hovering, beside the rail and
// level with the item: a tip above or below it would cover its neighbours.
ToolTip {
    delay: 500
    x: parent ? parent.width + 6 : 0
    y: parent ? (parent.height - height) / 2 : 0
}
