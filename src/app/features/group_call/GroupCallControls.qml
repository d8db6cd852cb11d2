import QtQuick
import Tessaro

// The page's row of controls, as the model lists them: narrow, round call
// toggles spread evenly over the row (sizes in rpx); wide, 84 px slots with
// 56 px buttons, centred and wrapped. Each control carries its key.
Item {
    id: controls

    property GroupCallPageModel page
    property bool wide: false
    readonly property var items: page ? page.controls : []

    implicitHeight: wide ? flow.implicitHeight : narrowRow.implicitHeight

    // --- Narrow: one row, spread evenly ---
    Item {
        id: narrowRow
        visible: !controls.wide
        width: parent.width
        implicitHeight: 160 * Rpx.unit + 60 * Rpx.unit
        Repeater {
            model: controls.wide ? [] : controls.items
            delegate: Item {
                id: slot
                required property var modelData
                required property int index
                readonly property real slotWidth: narrowRow.width / Math.max(1, controls.items.length)
                x: index * slotWidth
                width: slotWidth
                height: narrowRow.height

                CallRoundButton {
                    objectName: slot.modelData.key
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.bottom: parent.bottom
                    size: slot.modelData.hangup ? 160 * Rpx.unit : 144 * Rpx.unit
                    iconSize: slot.modelData.hangup ? size * 0.5 : size * 0.52
                    color: slot.modelData.hangup ? "#FA5151"
                                                 : (slot.modelData.active ? "white" : "#2BFFFFFF")
                    iconColor: slot.modelData.active && !slot.modelData.hangup ? "#15171C" : "white"
                    iconName: slot.modelData.icon
                    label: slot.modelData.label
                    labelSize: 22 * Rpx.unit
                    inert: !slot.modelData.enabled
                    opacity: slot.modelData.dimmed ? 0.35 : 1
                    onTapped: controls.page.press(slot.modelData.key)
                }
            }
        }
    }

    // --- Wide: centred, wrapped ---
    Flow {
        id: flow
        visible: controls.wide
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, implicitRowWidth)
        readonly property real implicitRowWidth: controls.items.length * 84
                                                 + Math.max(0, controls.items.length - 1) * 36
        spacing: 36
        Repeater {
            model: controls.wide ? controls.items : []
            delegate: Item {
                id: wideSlot
                required property var modelData
                width: 84
                height: button.implicitHeight
                CallRoundButton {
                    id: button
                    objectName: wideSlot.modelData.key
                    anchors.horizontalCenter: parent.horizontalCenter
                    size: 56
                    iconSize: 26
                    labelSize: 12
                    labelGap: 8
                    color: wideSlot.modelData.hangup ? "#FA5151"
                                                     : (wideSlot.modelData.active ? "white" : "#2BFFFFFF")
                    iconColor: wideSlot.modelData.active && !wideSlot.modelData.hangup ? "#15171C" : "white"
                    iconName: wideSlot.modelData.icon
                    label: wideSlot.modelData.label
                    inert: !wideSlot.modelData.enabled
                    opacity: wideSlot.modelData.dimmed ? 0.35 : 1
                    onTapped: controls.page.press(wideSlot.modelData.key)
                }
            }
        }
    }
}
