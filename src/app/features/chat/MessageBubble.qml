import QtQuick
import Tessaro

// One message of a list: a centred system line for a recalled message or an
// event, otherwise the avatar, the header (others only: role tag, name,
// time), the content with its tail, the quote line and the status mark (own
// messages only). Everything from the sender is drawn as plain text.
MessageBubbleItem {
    id: bubble
    objectName: "messageBubble"

    // The row's values (mine, kind, messageType, systemText, canReedit,
    // roleTag, senderName, avatar, timeText, messageText, links, quote,
    // placeholder, media, status, tail, hasMenu) are the C++ item's: set one
    // by one, or all from a row of the chat's items (`rows`, `row`).

    // How much of one's own pending upload went up, in percent; -1 unknown.
    property int uploadPercent: -1
    property bool circleAvatar: false
    property bool showOnline: false
    property var tr: function (key) { return key }

    signal menuRequested(point scenePosition)
    signal resendRequested()
    signal reeditRequested()
    signal avatarTapped()
    signal linkTapped(string url)
    signal contentTapped()

    readonly property real unit: Rpx.unit
    readonly property color fill: mine ? "#FF95EC69" : "#FFFFFFFF"

    width: parent ? parent.width : 0
    height: kind === 1 ? systemLine.height + 32 * unit : rowBox.height + 40 * unit

    // ---- system line
    Rectangle {
        id: systemLine
        objectName: "messageSystemLine"
        visible: bubble.kind === 1
        anchors.horizontalCenter: parent.horizontalCenter
        y: 16 * bubble.unit
        width: Math.min(systemRow.implicitWidth + 24 * bubble.unit, bubble.width - 60 * bubble.unit)
        height: systemRow.implicitHeight + 12 * bubble.unit
        radius: 8 * bubble.unit
        color: "#22000000"
        Row {
            id: systemRow
            anchors.centerIn: parent
            spacing: 12 * bubble.unit
            PlainText {
                objectName: "messageSystemText"
                width: Math.min(implicitWidth, bubble.width - 160 * bubble.unit)
                text: bubble.systemText
                color: "white"
                font.pixelSize: Math.floor(22 * bubble.unit)
            }
            PlainText {
                objectName: "messageReedit"
                visible: bubble.canReedit && bubble.kind === 1
                text: bubble.canReedit && bubble.kind === 1 ? bubble.tr("common.reedit") : ""
                color: "#FF0389FB"
                font.pixelSize: Math.floor(22 * bubble.unit)
                TapHandler { onTapped: bubble.reeditRequested() }
            }
        }
    }

    // ---- normal row
    Item {
        id: rowBox
        visible: bubble.kind !== 1
        x: 30 * bubble.unit
        y: 20 * bubble.unit
        width: bubble.width - 60 * bubble.unit
        height: Math.max(avatarBox.height, body.height)

        Item {
            id: avatarBox
            objectName: "messageAvatar"
            width: 88 * bubble.unit
            height: 88 * bubble.unit
            x: bubble.mine ? rowBox.width - width + 8 * bubble.unit : 0
            // Painted and clipped to its corners by the picture itself: an
            // item's clip is square, so a round setting would not show.
            ContactAvatar {
                objectName: "messageAvatarPicture"
                avatar: bubble.avatar
                size: 80
                radius: 10
                circleAvatar: bubble.circleAvatar
                // The chat's own background is about as light as the default fill.
                placeholderColor: "#FFE6E6E6"
            }
            Rectangle {
                objectName: "messageOnlineDot"
                visible: bubble.showOnline && !bubble.mine
                x: 88 * bubble.unit - width
                y: 88 * bubble.unit - height
                width: 20 * bubble.unit
                height: width
                radius: width / 2
                color: "#FF39B54A"
                border.width: 1.5
                border.color: "white"
            }
            TapHandler { onTapped: bubble.avatarTapped() }
        }

        Column {
            id: body
            readonly property real maxWidth: rowBox.width - 88 * bubble.unit - 20 * bubble.unit
                                             - (bubble.mine ? 64 * bubble.unit : 60 * bubble.unit)
            x: bubble.mine ? avatarBox.x - 12 * bubble.unit - width : avatarBox.width + 12 * bubble.unit
            width: Math.max(header.visible ? header.implicitWidth : 0, contentRow.width,
                            quoteBox.visible ? quoteBox.width : 0)
            spacing: 0

            Row {
                id: header
                objectName: "messageHeader"
                visible: !bubble.mine
                spacing: 6 * bubble.unit
                height: visible ? implicitHeight + 6 * bubble.unit : 0
                Rectangle {
                    objectName: "messageRoleTag"
                    visible: bubble.roleTag > 0
                    width: roleText.implicitWidth + 12 * bubble.unit
                    height: roleText.implicitHeight + 4 * bubble.unit
                    radius: 6 * bubble.unit
                    color: bubble.roleTag === 1 ? "#FFF37B1D" : "#FF0081FF"
                    Text {
                        id: roleText
                        anchors.centerIn: parent
                        text: bubble.roleTag <= 0 ? ""
                              : bubble.tr(bubble.roleTag === 1 ? "group.owner" : "group.manage")
                        color: "white"
                        font.pixelSize: Math.floor(20 * bubble.unit)
                    }
                }
                PlainText {
                    objectName: "messageSender"
                    wrapMode: Text.NoWrap
                    elide: Text.ElideRight
                    width: Math.min(implicitWidth, body.maxWidth - 200 * bubble.unit)
                    text: bubble.senderLine
                    color: "#FF888888"
                    font.pixelSize: Math.floor(22 * bubble.unit)
                }
                PlainText {
                    objectName: "messageTime"
                    wrapMode: Text.NoWrap
                    text: bubble.timeText
                    color: "#FFAAAAAA"
                    font.pixelSize: Math.floor(22 * bubble.unit)
                }
            }

            Item {
                id: contentRow
                anchors.right: bubble.mine ? parent.right : undefined
                width: statusBox.width + tailBox.width + content.width
                height: content.height

                // The status mark left of one's own bubble.
                Item {
                    id: statusBox
                    width: bubble.mine && bubble.status !== 0 ? 48 * bubble.unit : 0
                    height: content.height
                    Rectangle {
                        objectName: "messageFailed"
                        visible: bubble.mine && bubble.status === 2
                        anchors.verticalCenter: parent.verticalCenter
                        width: 36 * bubble.unit
                        height: width
                        radius: width / 2
                        color: "transparent"
                        border.width: 2
                        border.color: "#FFE54D42"
                        Text {
                            anchors.centerIn: parent
                            text: "!"
                            color: "#FFE54D42"
                            font.bold: true
                            font.pixelSize: Math.floor(24 * bubble.unit)
                        }
                        TapHandler { onTapped: bubble.resendRequested() }
                    }
                    Rectangle {
                        id: goingMark
                        objectName: "messageGoing"
                        visible: bubble.mine && bubble.status === 1
                        anchors.verticalCenter: parent.verticalCenter
                        width: 28 * bubble.unit
                        height: width
                        radius: width / 2
                        color: "transparent"
                        border.width: 2
                        border.color: "#FFBBBBBB"
                        Rectangle {
                            width: parent.width / 2; height: width
                            color: "#FFEDEDED"
                        }
                        // By id: inside the animator "parent" is not the
                        // mark, and a turn behind a hidden mark redraws the
                        // window for ever.
                        RotationAnimator on rotation {
                            running: goingMark.visible
                            from: 0; to: 360; duration: 900
                            loops: Animation.Infinite
                        }
                    }
                }

                Item {
                    id: content
                    objectName: "messageContent"
                    x: bubble.mine ? statusBox.width : tailBox.width
                    width: bubble.kind === 0 ? textBox.width : boxed.width
                    height: bubble.kind === 0 ? textBox.height : boxed.height

                    Rectangle {
                        id: textBox
                        visible: bubble.kind === 0
                        width: Math.min(measure.implicitWidth, body.maxWidth - 40 * bubble.unit)
                               + 36 * bubble.unit
                        height: textEdit.height + 20 * bubble.unit
                        radius: 8 * bubble.unit
                        color: bubble.fill
                        Text {
                            id: measure
                            visible: false
                            textFormat: Text.PlainText
                            text: bubble.messageText
                            font: textEdit.font
                        }
                        TextEdit {
                            id: textEdit
                            objectName: "messageText"
                            x: 18 * bubble.unit
                            y: 10 * bubble.unit
                            width: parent.width - 36 * bubble.unit
                            readOnly: true
                            selectByMouse: false
                            activeFocusOnPress: false
                            textFormat: TextEdit.PlainText
                            wrapMode: TextEdit.Wrap
                            text: bubble.messageText
                            color: "#FF1A1A1A"
                            font.pixelSize: Math.floor(30 * bubble.unit)
                            MessageLinkHighlighter {
                                id: highlighter
                                document: textEdit.textDocument
                                links: bubble.links
                            }
                            // Only a text with links has a hover handler: one in
                            // every row made the window walk every row for each
                            // hover it delivers (one per frame while the list moves).
                            Loader {
                                active: bubble.hasLinks
                                anchors.fill: parent
                                sourceComponent: Item {
                                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                                }
                            }
                            TapHandler {
                                enabled: bubble.hasLinks
                                onTapped: function (point) {
                                    const url = highlighter.linkAt(
                                        textEdit.positionAt(point.position.x, point.position.y))
                                    if (url !== "")
                                        bubble.linkTapped(url)
                                }
                            }
                        }
                    }
                    // Pictures, media and cards: their own views.
                    MessageMediaView {
                        id: boxed
                        visible: bubble.kind !== 0
                        active: bubble.kind === 2 || bubble.kind === 3
                        media: bubble.media
                        mine: bubble.mine
                        maxWidth: body.maxWidth
                        layoutWidth: 750 * bubble.unit
                        onTapped: bubble.contentTapped()
                    }
                    // The upload under way: a veil with the part sent.
                    Rectangle {
                        objectName: "messageUploadProgress"
                        visible: bubble.mine && bubble.status === 1 && bubble.kind === 2
                                 && bubble.uploadPercent >= 0
                        anchors.fill: boxed
                        radius: 8 * bubble.unit
                        color: "#73000000"
                        Text {
                            objectName: "messageUploadPercent"
                            anchors.centerIn: parent
                            text: bubble.uploadPercent >= 0 ? bubble.uploadPercent + "%" : ""
                            color: "white"
                            font.pixelSize: Math.floor(26 * bubble.unit)
                            font.bold: true
                        }
                    }
                }

                // The tail points at the sender: 14 x 26 rpx.
                RepaintingCanvas {
                    id: tailBox
                    objectName: "messageTail"
                    visible: bubble.tail
                    width: bubble.tail ? 14 * bubble.unit : 0
                    height: 26 * bubble.unit
                    x: bubble.mine ? content.x + content.width : 0
                    y: bubble.messageType === "text" ? 12 * bubble.unit
                                                     : (content.height - height) / 2
                    property color tailColor: bubble.fill
                    property bool pointsRight: bubble.mine
                    onTailColorChanged: requestPaint()
                    onPointsRightChanged: requestPaint()
                    onPaint: {
                        const ctx = getContext("2d")
                        ctx.reset()
                        ctx.fillStyle = tailColor
                        ctx.beginPath()
                        if (pointsRight) {
                            ctx.moveTo(0, 0); ctx.lineTo(width, height / 2); ctx.lineTo(0, height)
                        } else {
                            ctx.moveTo(width, 0); ctx.lineTo(0, height / 2); ctx.lineTo(width, height)
                        }
                        ctx.closePath()
                        ctx.fill()
                    }
                }
            }

            Item {
                width: 1
                height: quoteBox.visible ? 16 * bubble.unit : 0
            }
            Rectangle {
                id: quoteBox
                objectName: "messageQuote"
                visible: bubble.quote !== "" && bubble.messageType === "text"
                anchors.right: bubble.mine ? parent.right : undefined
                width: Math.min(quoteText.implicitWidth + 16 * bubble.unit, 380 * bubble.unit)
                height: visible ? quoteText.implicitHeight + 16 * bubble.unit : 0
                radius: 8 * bubble.unit
                color: "#FFE3E3E3"
                PlainText {
                    id: quoteText
                    x: 8 * bubble.unit
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 16 * bubble.unit
                    wrapMode: Text.NoWrap
                    elide: Text.ElideRight
                    text: bubble.quote
                    color: "#FF666666"
                    font.pixelSize: Math.floor(24 * bubble.unit)
                }
            }
        }
    }

    // The menu: right button anywhere on the row, or the start of a long press.
    TapHandler {
        enabled: bubble.hasMenu && bubble.kind !== 1
        acceptedButtons: Qt.RightButton
        onTapped: function (point) { bubble.menuRequested(point.scenePosition) }
    }
    TapHandler {
        enabled: bubble.hasMenu && bubble.kind !== 1
        onLongPressed: bubble.menuRequested(point.scenePosition)
    }
}
