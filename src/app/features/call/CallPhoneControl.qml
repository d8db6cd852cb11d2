import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// One control of the phone call layout, drawn by its kind: a round toggle,
// a big round button, a plain icon button (its label as a tooltip), or the
// empty square that keeps the row's places.
Item {
    id: control
    property var spec
    signal pressed(string key)

    objectName: "callControl_" + spec.key
    implicitWidth: loader.item ? loader.item.implicitWidth : 0
    implicitHeight: loader.item ? loader.item.implicitHeight : 0
    property string label: spec.label

    Loader {
        id: loader
        anchors.centerIn: parent
        sourceComponent: spec.kind === "toggle" ? toggleKind
                       : spec.kind === "big" ? bigKind
                       : spec.kind === "plain" ? plainKind : spaceKind
    }
    Component {
        id: toggleKind
        CallRoundToggle {
            active: control.spec.active
            enabled: control.spec.enabled
            iconName: control.spec.icon
            label: control.spec.label
            onTapped: control.pressed(control.spec.key)
        }
    }
    Component {
        id: bigKind
        CallRoundButton {
            size: 160 * Rpx.unit
            iconSize: 80 * Rpx.unit
            color: control.spec.color
            iconName: control.spec.icon
            label: control.spec.label
            onTapped: control.pressed(control.spec.key)
        }
    }
    Component {
        id: plainKind
        Item {
            implicitWidth: 106 * Rpx.unit
            implicitHeight: 106 * Rpx.unit
            opacity: control.spec.enabled ? 1 : 0.35
            CallIcon {
                anchors.centerIn: parent
                width: 66 * Rpx.unit
                height: width
                name: control.spec.icon
                color: control.spec.iconColor
            }
            ToolTip.visible: area.containsMouse
            ToolTip.text: control.spec.label
            MouseArea {
                id: area
                anchors.fill: parent
                hoverEnabled: true
                enabled: control.spec.enabled
                onClicked: control.pressed(control.spec.key)
            }
        }
    }
    Component {
        id: spaceKind
        Item { implicitWidth: 106 * Rpx.unit; implicitHeight: 106 * Rpx.unit }
    }
}
