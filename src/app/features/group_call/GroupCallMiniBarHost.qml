import QtQuick
import Tessaro

// Over the page, while the window's group call runs and its page is not
// shown: a blue pill to drag about, tap to return to the call, or hang up.
// It first sits where it covers no control of the page: under the page's
// title bar (and the chat's group-call bar), at the left on a phone, at the
// top right of the detail pane on the wide layout, where it is as wide as
// its texts need, so they show whole. It keeps the phone's proportions, as
// the desktop overlays do.
Item {
    id: host
    objectName: "groupCallMiniBarHost"
    anchors.fill: parent

    GroupCallMiniBarModel { id: bar }

    DesktopOverlayScale {
        id: scope
        anchors.fill: parent
        z: 20
        desktopFeatures: DesktopFlags.desktopFeatures

        readonly property bool wide: DesktopFlags.wideLayout(Window.width)

        OverlaySlot {
            id: free
            exclude: ownPlace
        }

        // Read again whenever the window's size, the free part of the page,
        // the layout or the pill's rpx change.
        readonly property var area: [width, height, free.x, free.y, free.width, free.height, wide,
                                     unit, statusBarHeight]
        onAreaChanged: scope.giveArea()
        Component.onCompleted: scope.giveArea()
        function giveArea() {
            bar.setArea(Qt.size(width, height), Qt.rect(free.x, free.y, free.width, free.height),
                        wide, unit, statusBarHeight)
        }

        Rectangle {
            id: pill
            objectName: "groupCallMiniBar"
            visible: bar.shown
            x: bar.pillX
            y: bar.pillY
            width: bar.pillWidth
            height: bar.pillHeight
            radius: height / 2
            color: "#0389FB"
            border.color: "#22000000"
            border.width: 1

            // The texts whole, with the icon, the chip and the hang-up.
            readonly property real neededWidth: (28 + 40 + 18 + 16 + 20 + 68) * Rpx.unit
                + Math.max(title.implicitWidth,
                           status.implicitWidth + (elapsed.visible ? elapsed.implicitWidth : 0))
                + (chip.visible ? chip.width + 16 * Rpx.unit : 0) + 2
            onNeededWidthChanged: bar.setNeededWidth(neededWidth)
            Component.onCompleted: bar.setNeededWidth(neededWidth)

            // At its own place it keeps the invitation below it, and a
            // page under it (the phone's conversation list, the side panel
            // lying over the chat) starts below it.
            OverlayKeepOut {
                id: ownPlace
                anchors.fill: parent
                visible: !bar.dragged
            }
            OverlayBox {
                anchors.fill: parent
                visible: !bar.dragged
            }

            DragHandler {
                id: dragger
                target: null
                property point last
                onActiveChanged: last = Qt.point(0, 0)
                onTranslationChanged: {
                    bar.drag(translation.x - last.x, translation.y - last.y)
                    last = Qt.point(translation.x, translation.y)
                }
            }
            TapHandler { onTapped: bar.open() }

            CallIcon {
                id: phone
                x: 28 * Rpx.unit
                anchors.verticalCenter: parent.verticalCenter
                width: 40 * Rpx.unit
                height: width
                name: "phone"
                color: "white"
            }
            Column {
                anchors.left: phone.right
                anchors.leftMargin: 18 * Rpx.unit
                anchors.right: chip.visible ? chip.left : hangup.left
                anchors.rightMargin: 16 * Rpx.unit
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    id: title
                    objectName: "groupCallMiniTitle"
                    width: parent.width
                    text: bar.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: "white"
                    font.pixelSize: 28 * Rpx.unit
                    font.weight: Font.DemiBold
                }
                // The call's time stays whole, right after what is shown of
                // the status; the status gives way.
                Item {
                    width: parent.width
                    height: status.implicitHeight
                    Text {
                        id: status
                        objectName: "groupCallMiniStatus"
                        width: Math.min(implicitWidth,
                                        parent.width - (elapsed.visible ? elapsed.implicitWidth : 0))
                        text: bar.status
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: "#DDFFFFFF"
                        font.pixelSize: 22 * Rpx.unit
                    }
                    Text {
                        id: elapsed
                        objectName: "groupCallMiniTime"
                        x: status.contentWidth
                        visible: bar.elapsed.length > 0
                        text: " · " + bar.elapsed
                        textFormat: Text.PlainText
                        color: "#DDFFFFFF"
                        font.pixelSize: 22 * Rpx.unit
                    }
                }
            }
            Rectangle {
                id: chip
                visible: bar.returnChip
                anchors.right: hangup.left
                anchors.rightMargin: 16 * Rpx.unit
                anchors.verticalCenter: parent.verticalCenter
                width: chipText.implicitWidth + 32 * Rpx.unit
                height: 50 * Rpx.unit
                radius: height / 2
                color: "white"
                Text {
                    id: chipText
                    anchors.centerIn: parent
                    text: bar.returnText
                    textFormat: Text.PlainText
                    color: "#0389FB"
                    font.pixelSize: 22 * Rpx.unit
                }
            }
            Rectangle {
                id: hangup
                objectName: "group-call-mini-hangup"
                anchors.right: parent.right
                anchors.rightMargin: 20 * Rpx.unit
                anchors.verticalCenter: parent.verticalCenter
                width: 68 * Rpx.unit
                height: width
                radius: width / 2
                color: "#FA5151"
                CallIcon {
                    anchors.centerIn: parent
                    width: parent.width * 0.55
                    height: width
                    name: "hangup"
                    color: "white"
                }
                TapHandler { onTapped: bar.hangup() }
            }
        }
    }
}
