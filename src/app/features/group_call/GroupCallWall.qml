import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// The members in the call as a grid of tiles: narrow with 2, 3 or 4
// columns by their number; wide with cells of about 220 pixels, a single
// short row centred. "Nobody yet" when the call is empty. A wall taller
// than the stage scrolls inside it, with a bar that says so, and never
// reaches over the controls.
Item {
    id: wall

    property GroupCallStageModel model
    property bool wide: false
    property string emptyText
    readonly property real u: wide ? 1 : Rpx.unit
    readonly property int count: model ? model.wallMembers.count : 0
    // Read again when the members or the width change.
    readonly property var geometry: {
        if (!model)
            return ({ columns: 1, cellWidth: 0, cellHeight: 0, gap: 0, sideMargin: 0, padding: 0 })
        void count
        if (wide)
            return model.wideWall(width)
        const g = model.narrowWall(width / Rpx.unit)
        return { columns: g.columns, cellWidth: g.cellWidth * Rpx.unit,
                 cellHeight: g.cellHeight * Rpx.unit, gap: g.gap * Rpx.unit,
                 sideMargin: g.gap * Rpx.unit, padding: g.gap * Rpx.unit }
    }

    Text {
        objectName: "groupCallEmpty"
        anchors.centerIn: parent
        visible: wall.count === 0
        textFormat: Text.PlainText
        text: wall.emptyText
        color: "#99FFFFFF"
        font.pixelSize: (wall.wide ? 14 : 28) * wall.u
    }

    Flickable {
        id: flick
        objectName: "groupCallWallFlick"
        anchors.fill: parent
        visible: wall.count > 0
        contentWidth: width
        contentHeight: grid.height + 2 * wall.geometry.padding
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ScrollBar.vertical: ScrollBar {
            objectName: "groupCallWallScrollBar"
            policy: flick.contentHeight > flick.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            contentItem: Rectangle {
                implicitWidth: 6
                radius: 3
                color: "#66FFFFFF"
            }
        }

        Grid {
            id: grid
            x: wall.geometry.sideMargin
            // A wall shorter than the stage sits in its middle.
            y: Math.max(wall.geometry.padding, (wall.height - height) / 2)
            columns: Math.max(1, wall.geometry.columns)
            spacing: wall.geometry.gap
            Repeater {
                model: wall.model ? wall.model.wallMembers : null
                delegate: Item {
                    required property string memberId
                    required property string name
                    required property string avatar
                    required property bool speaking
                    required property bool muted
                    required property bool sharing
                    width: wall.geometry.cellWidth
                    height: wall.geometry.cellHeight
                    GroupCallTile {
                        anchors.centerIn: parent
                        width: parent.width
                        memberId: parent.memberId
                        name: parent.name
                        avatar: parent.avatar
                        speaking: parent.speaking
                        muted: parent.muted
                        sharing: parent.sharing
                        edge: (wall.wide ? 84 : 150) * wall.u
                        unit: wall.u
                        wide: wall.wide
                    }
                }
            }
        }
    }
}
