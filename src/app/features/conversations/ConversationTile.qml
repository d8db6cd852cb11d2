import QtQuick
import Tessaro

// One row of the conversation list: avatar with the online dot, title,
// prefix and preview (or the live group-call label), time and badge. It
// holds no state; every text comes decided from the row model.
Rectangle {
    id: tile

    property string conversationId
    property string title
    property string avatarUrl
    property bool isGroup: false
    property bool circleAvatar: false
    property bool online: false
    property string prefix
    property string preview
    property bool live: false
    property string timeLabel
    // "space", "bellOff", "redDot", "greyDot" or "count".
    property string badge: "space"
    property string badgeText
    property bool pinned: false
    property bool selected: false

    signal tapped()
    // scenePosition: where the pointer was, in the window.
    signal menuRequested(point scenePosition)

    width: ListView.view ? ListView.view.width : 0
    height: content.height + 40 * Rpx.unit
    color: pinned || selected ? "#EDEDED" : "white"
    Behavior on color { ColorAnimation { duration: 200 } }

    HoverHighlight {
        anchors.fill: parent
        highlightEnabled: DesktopFlags.desktopFeatures
    }

    Row {
        id: content
        x: 30 * Rpx.unit
        y: 20 * Rpx.unit
        width: parent.width - 60 * Rpx.unit
        spacing: 0

        ContactAvatar {
            id: avatar
            objectName: "conversationTileAvatar"
            avatar: tile.avatarUrl
            circleAvatar: tile.circleAvatar
            showOnline: tile.online
            size: 80
            icon: tile.isGroup ? "qrc:/assets/icons/group-fill.svg"
                               : "qrc:/assets/icons/person-fill.svg"
        }
        Item { width: 26 * Rpx.unit - 6 * Rpx.unit; height: 1 }
        Column {
            id: middle
            width: content.width - avatar.width - 20 * Rpx.unit - 16 * Rpx.unit - right.width
            spacing: 6 * Rpx.unit
            Text {
                objectName: "conversationTileTitle"
                width: parent.width
                text: tile.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 31 * Rpx.unit
                color: "#1A1A1A"
            }
            Row {
                width: parent.width
                spacing: 8 * Rpx.unit
                Text {
                    id: prefixText
                    objectName: "conversationTilePrefix"
                    visible: tile.prefix !== ""
                    text: tile.prefix
                    textFormat: Text.PlainText
                    font.pixelSize: 25 * Rpx.unit
                    color: "#E54D42"
                    anchors.verticalCenter: parent.verticalCenter
                }
                Image {
                    visible: tile.live
                    width: 26 * Rpx.unit
                    height: width
                    sourceSize: Qt.size(width, height)
                    source: "qrc:/assets/icons/phone-blue.svg"
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    objectName: "conversationTilePreview"
                    width: parent.width - (prefixText.visible ? prefixText.width + 8 * Rpx.unit : 0)
                           - (tile.live ? 34 * Rpx.unit : 0)
                    text: tile.preview
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 27 * Rpx.unit
                    color: tile.live ? "#0389FB" : "#999999"
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }
        Item { width: 16 * Rpx.unit; height: 1 }
        Column {
            id: right
            width: Math.max(timeText.implicitWidth, badgeBox.width)
            spacing: 6 * Rpx.unit
            Text {
                id: timeText
                objectName: "conversationTileTime"
                anchors.right: parent.right
                text: tile.timeLabel
                font.pixelSize: 24 * Rpx.unit
                color: "#B2B2B2"
            }
            Item {
                id: badgeBox
                objectName: "conversationTileBadge"
                anchors.right: parent.right
                width: tile.badge === "count" ? pill.width : 34 * Rpx.unit
                height: 36 * Rpx.unit
                Image {
                    visible: tile.badge === "bellOff"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: 30 * Rpx.unit
                    height: width
                    sourceSize: Qt.size(width, height)
                    source: "qrc:/assets/icons/bell-off-grey.svg"
                }
                Rectangle {
                    visible: tile.badge === "redDot" || tile.badge === "greyDot"
                    readonly property real edge: (tile.badge === "redDot" ? 20 : 16) * Rpx.unit
                    width: edge
                    height: edge
                    radius: edge / 2
                    anchors.right: parent.right
                    anchors.rightMargin: 4 * Rpx.unit
                    anchors.verticalCenter: parent.verticalCenter
                    color: tile.badge === "redDot" ? "#FA5151" : "#D2D2D2"
                }
                Rectangle {
                    id: pill
                    objectName: "conversationTilePill"
                    visible: tile.badge === "count"
                    anchors.right: parent.right
                    height: 36 * Rpx.unit
                    width: Math.max(height, pillText.implicitWidth + 16 * Rpx.unit)
                    radius: 18 * Rpx.unit
                    color: "#FA5151"
                    Text {
                        id: pillText
                        anchors.centerIn: parent
                        text: tile.badgeText
                        color: "white"
                        font.pixelSize: 24 * Rpx.unit
                    }
                }
            }
        }
    }
    Rectangle {
        anchors.bottom: parent.bottom
        x: 142 * Rpx.unit
        width: parent.width - x
        height: 0.5
        color: "#EEEEEE"
    }
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onPressed: mouse => {
            if (mouse.button === Qt.RightButton)
                tile.menuRequested(mapToItem(null, mouse.x, mouse.y))
        }
        onPressAndHold: mouse => {
            if (mouse.button === Qt.LeftButton)
                tile.menuRequested(mapToItem(null, mouse.x, mouse.y))
        }
        onClicked: mouse => {
            if (mouse.button === Qt.LeftButton)
                tile.tapped()
        }
    }
}
