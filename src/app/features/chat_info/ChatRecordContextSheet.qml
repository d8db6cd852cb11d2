import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// The messages around a search hit, 80 % of the window high: earlier ones
// above, later ones below, each loaded on demand; the hit is highlighted.
Rectangle {
    id: root
    objectName: "chatRecordContextSheet"
    property var sheet
    property var model: null
    property bool circleAvatar: false
    property var tr: function (key) { return key }

    readonly property bool busy: model ? model.loading : false

    width: parent ? parent.width : 0
    implicitHeight: (Window.window ? Window.window.height : 800) * 0.8
    height: implicitHeight
    color: "#EDEDED"

    Rectangle {
        id: header
        width: parent.width
        height: 96 * Rpx.unit
        color: "white"
        PlainText {
            x: 30 * Rpx.unit
            anchors.verticalCenter: parent.verticalCenter
            text: root.tr("message.detail")
            color: "#1A1A1A"
            font.pixelSize: 30 * Rpx.unit
            font.bold: true
        }
        PlainText {
            objectName: "chatRecordContextClose"
            anchors.right: parent.right
            anchors.rightMargin: 30 * Rpx.unit
            anchors.verticalCenter: parent.verticalCenter
            text: root.tr("common.close")
            color: "#E54D42"
            font.pixelSize: 28 * Rpx.unit
            MouseArea {
                anchors.fill: parent
                anchors.margins: -12
                onClicked: if (root.sheet) root.sheet.closeEmpty()
            }
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 0.5
            color: AppTheme.light.hairline
        }
    }

    ListView {
        id: list
        objectName: "chatRecordContextList"
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        model: root.model ? root.model.rows : null
        header: MoreButton {
            objectName: "chatRecordContextEarlier"
            onTapped: root.model.loadMore(1)
        }
        footer: Column {
            width: list.width
            MoreButton {
                objectName: "chatRecordContextLater"
                onTapped: root.model.loadMore(2)
            }
            BusyIndicator {
                visible: root.busy
                running: visible
                anchors.horizontalCenter: parent.horizontalCenter
                width: 48 * Rpx.unit
                height: width
            }
        }
        delegate: Rectangle {
            id: entry
            required property int index
            required property string rowKey
            required property int kind
            required property bool mine
            required property string messageType
            required property string systemText
            required property int roleTag
            required property string senderName
            required property string avatar
            required property string timeText
            required property string messageText
            required property var links
            required property string quote
            required property string placeholder
            required property var media
            required property bool tail
            objectName: "chatRecordContext_" + rowKey
            readonly property bool hit: root.model && rowKey === root.model.hitKey
            width: ListView.view.width
            height: bubble.height
            color: hit ? "#DDDDDD" : "transparent"
            MessageBubble {
                id: bubble
                kind: entry.kind
                mine: entry.mine
                messageType: entry.messageType
                systemText: entry.systemText
                roleTag: entry.roleTag
                senderName: entry.senderName
                avatar: entry.avatar
                timeText: entry.timeText
                messageText: entry.messageText
                links: entry.links
                quote: entry.quote
                placeholder: entry.placeholder
                media: entry.media
                tail: entry.tail
                circleAvatar: root.circleAvatar
                tr: root.tr
            }
        }
    }

    component MoreButton: Item {
        id: more
        signal tapped()
        width: list.width
        height: 80 * Rpx.unit
        PlainText {
            anchors.centerIn: parent
            text: root.tr("message.viewMore")
            color: root.busy ? "#A0C4FF" : "#1677FF"
            font.pixelSize: 26 * Rpx.unit
        }
        MouseArea {
            anchors.fill: parent
            enabled: !root.busy
            onClicked: more.tapped()
        }
    }
}
