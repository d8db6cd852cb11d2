import QtQuick
import Tessaro

// One white 96 rpx row: optional icon, the title (one line, cut with an
// ellipsis), an optional value, an optional trailing item and, for a row that
// reacts to taps, an optional arrow. A row without `tappable` ignores taps.
Rectangle {
    id: row
    objectName: "mineListItem"

    property string title
    property string icon
    property color iconColor: "#2080D0"
    property string value
    property color valueColor: AppTheme.light.hint
    property Item trailing: null
    property bool tappable: false
    property bool showArrow: false
    readonly property bool arrowShown: tappable && showArrow
    // What a trailing item may take and still leave the title whole; an
    // input at the end of a row in a narrow pane sizes itself by it.
    readonly property real trailingRoom: Math.max(0, line.width - titleText.implicitWidth - line.spacing
                                                  - (iconText.visible ? iconText.width + line.spacing : 0)
                                                  - (valueText.visible ? valueText.width + line.spacing : 0)
                                                  - (arrow.visible ? arrow.width + line.spacing : 0))
    signal tapped()

    width: parent ? parent.width : 0
    height: 96 * Rpx.unit
    color: tap.pressed && row.tappable ? "#ECECEC" : "white"

    MouseArea {
        id: tap
        objectName: "mineListItemTap"
        anchors.fill: parent
        enabled: row.tappable
        onClicked: row.tapped()
    }

    Row {
        id: line
        x: 30 * Rpx.unit
        width: row.width - 60 * Rpx.unit
        height: row.height
        spacing: 16 * Rpx.unit

        Text {
            id: iconText
            visible: row.icon.length > 0
            anchors.verticalCenter: parent.verticalCenter
            width: visible ? 44 * Rpx.unit : 0
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            text: row.icon
            color: row.iconColor
            font.pixelSize: 38 * Rpx.unit
        }
        PlainText {
            id: titleText
            objectName: "mineListItemTitle"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, line.width - (iconText.visible ? iconText.width + line.spacing : 0)
                            - (valueText.visible ? valueText.width + line.spacing : 0)
                            - (slot.width > 0 ? slot.width + line.spacing : 0)
                            - (arrow.visible ? arrow.width + line.spacing : 0))
            wrapMode: Text.NoWrap
            elide: Text.ElideRight
            maximumLineCount: 1
            text: row.title
            font.pixelSize: 30 * Rpx.unit
            color: "#1A1A1A"
        }
        PlainText {
            id: valueText
            objectName: "mineListItemValue"
            visible: row.value.length > 0
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, line.width * 0.5)
            wrapMode: Text.NoWrap
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignRight
            text: row.value
            font.pixelSize: 28 * Rpx.unit
            color: row.valueColor
        }
        Item {
            id: slot
            anchors.verticalCenter: parent.verticalCenter
            width: row.trailing ? row.trailing.width : 0
            height: row.trailing ? row.trailing.height : 0
            children: row.trailing ? [row.trailing] : []
        }
        Text {
            id: arrow
            objectName: "mineListItemArrow"
            visible: row.arrowShown
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: "\u203A"
            color: "#B2B2B2"
            font.pixelSize: 44 * Rpx.unit
        }
    }
}
