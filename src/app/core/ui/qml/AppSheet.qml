import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Tessaro

// A sheet of phone-layout content. On a narrow window (or without desktop
// features) it rises from the bottom with the caller's colour, corner radius
// and size limits. On a wide desktop window it is a centred white card 500
// pixels wide and at most 90% of the window's height, over a light barrier;
// inside it the content measures its design pixels as a 500-wide phone.
// Either way a tap outside or Escape closes it with nothing.
//
// The content is the caller's component; when it has a `sheet` property it
// receives the session and closes the sheet with sheet.close(value).
Popup {
    id: popup
    objectName: "appSheet"

    required property OverlaySession session
    required property bool desktopLayout
    property Component content
    property color backgroundColor: AppTheme.light.surface
    property bool scrollControlled: false
    // Bottom-sheet shape and limits; negative means none.
    property real cornerRadius: 0
    property real maxContentWidth: -1
    property real maxContentHeight: -1

    readonly property real windowWidth: parent ? parent.width : 0
    readonly property real windowHeight: parent ? parent.height : 0
    readonly property real heightLimit: {
        if (desktopLayout)
            return windowHeight * 0.9
        const screen = scrollControlled ? windowHeight : windowHeight * 9 / 16
        return maxContentHeight >= 0 ? Math.min(screen, maxContentHeight) : screen
    }
    readonly property real contentWanted: loader.item && loader.item.implicitHeight > 0
                                          ? loader.item.implicitHeight + topPadding + bottomPadding
                                          : heightLimit

    modal: true
    dim: true
    focus: true
    padding: 0
    // The card's corners are round but clipping is by rectangle: the content
    // keeps clear of the rounded top and bottom edges.
    topPadding: desktopLayout ? 10 : 0
    bottomPadding: desktopLayout ? 10 : 0
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    T.Overlay.modal: Rectangle {
        color: popup.desktopLayout ? AppTheme.light.desktopBarrier : AppTheme.light.modalBarrier
    }

    width: desktopLayout ? 500
                         : (maxContentWidth >= 0 ? Math.min(windowWidth, maxContentWidth) : windowWidth)
    height: Math.min(contentWanted, heightLimit)
    x: (windowWidth - width) / 2
    y: desktopLayout ? (windowHeight - height) / 2 : windowHeight - height

    onClosed: session.dismiss()
    Connections {
        target: popup.session
        function onClosed() { popup.close() }
    }

    background: Item {
        // A soft shadow under the desktop card: rings of faint black that
        // add up towards its edge, a little lower than the card.
        Repeater {
            model: popup.desktopLayout ? 10 : 0
            Rectangle {
                required property int index
                readonly property real spread: (index + 1) * 2.4
                x: -spread
                y: -spread + 6
                width: popup.width + 2 * spread
                height: popup.height + 2 * spread
                radius: 10 + spread
                color: Qt.rgba(0, 0, 0, 0.018)
            }
        }
        Rectangle {
            objectName: "appSheetCard"
            anchors.fill: parent
            radius: popup.desktopLayout ? 10 : Math.max(popup.cornerRadius, 0)
            color: popup.desktopLayout ? AppTheme.light.surface : popup.backgroundColor
        }
        // A bottom sheet's rounded corners are only the top ones.
        Rectangle {
            visible: !popup.desktopLayout && popup.cornerRadius > 0
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: Math.min(parent.height, popup.cornerRadius)
            color: popup.backgroundColor
        }
    }

    contentItem: RpxScope {
        objectName: "appSheetContent"
        // The desktop card presents its own 500 px; a bottom sheet presents
        // the window's width.
        referenceWidth: popup.desktopLayout ? width : Rpx.layoutWidth
        clip: true

        Loader {
            id: loader
            width: parent.width
            height: parent.height
            sourceComponent: popup.content
            onLoaded: {
                if ("sheet" in item)
                    item.sheet = popup.session
            }
        }
    }
}
