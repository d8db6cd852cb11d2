import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// One toast: covers the overlay without a background of its own and centres
// a dark card with the message and, with an action, a small text button.
// Shown with a 140 ms fade and scale-in; when the layer says it is fading,
// the same animation runs backwards and the layer hears when it is done.
Item {
    id: root
    objectName: "toastView"

    required property VelicToastLayer toastLayer
    required property int toastKey
    required property string message
    property string actionLabel
    property bool showAction: false
    property bool fading: false
    // 0 hidden, 1 fully shown.
    property real progress: 0

    anchors.fill: parent

    NumberAnimation {
        id: fadeIn
        objectName: "toastFadeIn"
        target: root; property: "progress"; to: 1; duration: 140
        running: true
    }
    NumberAnimation {
        id: fadeOut
        target: root; property: "progress"; to: 0; duration: 140
        onFinished: root.toastLayer.fadeFinished(root.toastKey)
    }
    onFadingChanged: {
        if (!fading)
            return
        fadeIn.stop()
        fadeOut.start()
    }

    // The overlay's area, when it names one: the card is centred on it.
    readonly property Item area: parent && parent.area ? parent.area : null

    Rectangle {
        id: card
        objectName: "toastCard"
        readonly property real maxWidth: (root.area ? root.area.width : root.width) * 0.6
        readonly property real hPadding: 20
        readonly property real vPadding: 12
        // Read again as the view takes its place in the overlay and as the
        // area (beside it in the overlay) moves.
        readonly property point centre: {
            void root.width
            void root.height
            if (!root.area)
                return Qt.point(root.width / 2, root.height / 2)
            void root.area.x
            void root.area.y
            return root.area.mapToItem(root, root.area.width / 2, root.area.height / 2)
        }

        x: centre.x - width / 2
        y: centre.y - height / 2
        width: Math.min(maxWidth, Math.max(text.implicitWidth,
                                           action.visible ? action.implicitWidth : 0) + 2 * hPadding)
        height: column.implicitHeight + 2 * vPadding
        radius: 8
        color: AppTheme.light.toastCard
        opacity: root.progress
        // Ease-out on the way in; the same curve backwards on the way out.
        scale: 0.92 + 0.08 * (1 - (1 - root.progress) * (1 - root.progress))

        Column {
            id: column
            x: card.hPadding
            y: card.vPadding
            width: card.width - 2 * card.hPadding
            spacing: 6

            PlainText {
                id: text
                objectName: "toastMessage"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: root.message
                color: "white"
                font.pixelSize: 15
                lineHeight: 1.35
            }
            Button {
                id: action
                objectName: "toastAction"
                visible: root.showAction
                anchors.horizontalCenter: parent.horizontalCenter
                flat: true
                padding: 4
                horizontalPadding: 8
                onClicked: root.toastLayer.triggerAction(root.toastKey)
                background: Rectangle {
                    radius: 4
                    color: action.pressed ? Qt.rgba(1, 1, 1, 0.15) : "transparent"
                }
                contentItem: Text {
                    text: root.actionLabel
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    horizontalAlignment: Text.AlignHCenter
                }
            }
        }
    }
}
