import QtQuick

// The recorder's last 22 levels as bars spread over the width, the newest
// at the right; each bar at least `floor` high.
Item {
    id: bars

    property var levels: []
    property real barWidth: 3
    property real floor: 4
    property real span: 30
    property color barColor: "#FF07C160"

    Repeater {
        model: bars.levels.length
        Rectangle {
            required property int index
            readonly property real level: bars.levels[index]
            readonly property real step: bars.levels.length > 1
                                         ? (bars.width - bars.barWidth) / (bars.levels.length - 1)
                                         : 0
            x: index * step
            width: bars.barWidth
            height: Math.min(bars.height, Math.max(bars.floor, bars.floor + level * bars.span))
            y: (bars.height - height) / 2
            radius: width / 2
            color: bars.barColor
        }
    }
}
