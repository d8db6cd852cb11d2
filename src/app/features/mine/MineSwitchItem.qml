import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// A row with a switch. It keeps no state: a tap anywhere on the row, the
// switch included, asks for the other state through `switched`, and the
// switch shows whatever `value` the owner gives back.
MineListItem {
    id: item
    objectName: "mineSwitchItem"

    property bool value: false
    signal switched(bool on)

    tappable: true
    showArrow: false
    onTapped: item.switched(!item.value)
    trailing: Switch {
        objectName: "mineSwitch"
        checkable: false
        checked: item.value
        padding: 0
        onClicked: item.switched(!item.value)
    }
}
