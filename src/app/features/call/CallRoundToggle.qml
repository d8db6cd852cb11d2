import QtQuick
import Tessaro

// A round on/off control: white with a dark icon while active, translucent
// with a white icon otherwise. A disabled toggle ignores taps and is drawn
// at 35 % opacity.
CallRoundButton {
    id: toggle
    property bool active: false
    property real iconScale: 0.52

    size: 144 * Rpx.unit
    iconSize: size * iconScale
    color: active ? "white" : "#2BFFFFFF"
    iconColor: active ? "#15171C" : "white"
    inert: !enabled
    opacity: enabled ? 1 : 0.35
}
