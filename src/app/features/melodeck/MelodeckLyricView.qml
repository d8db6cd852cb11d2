import QtQuick
import Tessaro

// A song's lyric on the player page: timed lines in rows of 104 rpx with the
// line sung now highlighted and brought to the middle (from the first change
// after it appeared, over 320 ms); a plain text whole, never scrolled by
// itself; a lone note when there is nothing. A tap on a row seeks there.
Item {
    id: view

    property var lines: []
    property string plainText
    property int current: -1
    signal lineTapped(int line)

    readonly property real rowHeight: 104 * Rpx.unit
    property int shown: -1

    PlainText {
        objectName: "melodeckLyricNote"
        visible: view.lines.length === 0 && view.plainText.length === 0
        anchors.centerIn: parent
        text: "\u266A"
        font.pixelSize: 60 * Rpx.unit
        color: "#B3FFFFFF"
    }
    ListView {
        id: rows
        objectName: "melodeckLyricRows"
        visible: view.lines.length > 0
        anchors.fill: parent
        clip: true
        model: view.lines
        topMargin: Math.max(0, (height - view.rowHeight) / 2)
        bottomMargin: topMargin
        delegate: Item {
            id: row
            // The rows outlive the view for a moment when the page goes.
            readonly property bool sung: view !== null && index === view.current
            width: rows.width
            height: view.rowHeight
            PlainText {
                anchors.fill: parent
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                lineHeight: 1.3
                text: modelData
                font.pixelSize: (row.sung ? 42 : 36) * Rpx.unit
                font.weight: row.sung ? Font.DemiBold : Font.Normal
                color: row.sung ? "#FFFFFF" : "#B3FFFFFF"
            }
            MouseArea {
                anchors.fill: parent
                onClicked: view.lineTapped(index)
            }
        }
        NumberAnimation {
            id: glide
            target: rows
            property: "contentY"
            duration: 320
            easing.type: Easing.OutCubic
        }
    }
    Flickable {
        visible: view.lines.length === 0 && view.plainText.length > 0
        anchors.fill: parent
        contentHeight: plain.height + 80 * Rpx.unit
        clip: true
        PlainText {
            id: plain
            y: 40 * Rpx.unit
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            lineHeight: 1.8
            text: view.plainText
            font.pixelSize: 36 * Rpx.unit
            color: "#B3FFFFFF"
        }
    }

    function scrollTo(line) {
        if (line < 0 || !rows.visible)
            return
        const top = -rows.topMargin
        const max = Math.max(top, rows.contentHeight + rows.bottomMargin - rows.height)
        glide.stop()
        glide.to = Math.min(max, top + line * rowHeight)
        glide.start()
    }
    onCurrentChanged: {
        if (current === shown)
            return
        shown = current
        scrollTo(current)
    }
    // The first showing highlights without scrolling.
    Component.onCompleted: shown = current
}
