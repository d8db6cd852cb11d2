import QtQuick
import Tessaro

// Shows the invitation banner of a live group call at the top of what the
// page leaves free: under its title bar, the chat's group-call bar and the
// running call's pill at its place; across the page on a phone, at the top
// right of the detail pane on the wide layout, with the phone's size there.
// It fades and grows in from the top and hides while a one-to-one call is
// active. Join opens the group-call page; ignore dismisses.
Item {
    id: host
    objectName: "groupCallBannerHost"
    anchors.fill: parent

    GroupCallBannerModel { id: banner }

    DesktopOverlayScale {
        id: scope
        anchors.fill: parent
        z: 10
        desktopFeatures: DesktopFlags.desktopFeatures

        readonly property bool wide: DesktopFlags.wideLayout(Window.width)

        OverlaySlot { id: free }

        // Where the card stands once shown, unscaled: a page under it
        // starts below it.
        OverlayBox {
            visible: banner.shown
            x: slot.x + card.x
            y: slot.y + card.y
            width: card.width
            height: card.height
        }

        Item {
            id: slot
            width: Math.min(free.width, 750 * Rpx.unit)
            x: scope.wide ? free.x + free.width - width : free.x
            y: free.y
            height: card.height + card.y + 12 * Rpx.unit
            visible: opacity > 0
            opacity: banner.shown ? 1 : 0
            transformOrigin: Item.Top
            scale: banner.shown ? 1 : 0.9
            Behavior on opacity { NumberAnimation { duration: 220 } }
            Behavior on scale { NumberAnimation { duration: 220 } }

            Rectangle {
                id: card
                objectName: "groupCallBanner"
                x: 20 * Rpx.unit
                y: Math.max(0, Rpx.statusBarHeight - free.y) + 16 * Rpx.unit
                width: parent.width - 40 * Rpx.unit
                height: Math.max(icon.height, texts.implicitHeight) + 48 * Rpx.unit
                radius: 20 * Rpx.unit
                color: "white"
                border.color: "#14000000"
                border.width: 1

                TapHandler {
                    enabled: banner.shown
                    onTapped: banner.join()
                }

                Rectangle {
                    id: icon
                    x: 24 * Rpx.unit
                    anchors.verticalCenter: parent.verticalCenter
                    width: 80 * Rpx.unit
                    height: width
                    radius: width / 2
                    color: "#0389FB"
                    CallIcon {
                        anchors.centerIn: parent
                        width: parent.width * 0.5
                        height: width
                        name: "phone"
                        color: "white"
                    }
                }
                Column {
                    id: texts
                    anchors.left: icon.right
                    anchors.leftMargin: 20 * Rpx.unit
                    anchors.right: buttons.left
                    anchors.rightMargin: 16 * Rpx.unit
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6 * Rpx.unit
                    Text {
                        objectName: "groupCallBannerTitle"
                        width: parent.width
                        text: banner.title
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: "#1A1A1A"
                        font.pixelSize: 30 * Rpx.unit
                        font.weight: Font.DemiBold
                    }
                    Text {
                        objectName: "groupCallBannerHint"
                        width: parent.width
                        text: banner.hint
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        elide: Text.ElideRight
                        maximumLineCount: 2
                        color: "#999999"
                        font.pixelSize: 24 * Rpx.unit
                    }
                }
                Row {
                    id: buttons
                    anchors.right: parent.right
                    anchors.rightMargin: 24 * Rpx.unit
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 12 * Rpx.unit
                    Text {
                        objectName: "groupCallBannerIgnore"
                        anchors.verticalCenter: parent.verticalCenter
                        padding: 12 * Rpx.unit
                        text: banner.ignoreText
                        textFormat: Text.PlainText
                        color: "#999999"
                        font.pixelSize: 26 * Rpx.unit
                        TapHandler { onTapped: banner.ignore() }
                    }
                    Rectangle {
                        objectName: "groupCallBannerJoin"
                        anchors.verticalCenter: parent.verticalCenter
                        width: joinText.implicitWidth + 40 * Rpx.unit
                        height: 60 * Rpx.unit
                        radius: height / 2
                        color: "#0389FB"
                        Text {
                            id: joinText
                            anchors.centerIn: parent
                            text: banner.joinText
                            textFormat: Text.PlainText
                            color: "white"
                            font.pixelSize: 26 * Rpx.unit
                        }
                        TapHandler { onTapped: banner.join() }
                    }
                }
            }
        }
    }
}
