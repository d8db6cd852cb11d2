import QtQuick
import Tessaro

// Pictures over the whole window on black: swipe between them, zoom with the
// wheel or a pinch, the counter from two pictures on, and the save pill. A
// tap closes the page.
Rectangle {
    id: page
    objectName: "imagePreviewPage"

    property var refs: []
    property int index: 0
    readonly property real unit: Rpx.unit

    color: "black"

    ImagePreviewModel {
        id: preview
        objectName: "imagePreviewModel"
        refs: page.refs
        current: page.index
    }

    ListView {
        id: pager
        objectName: "imagePreviewPager"
        anchors.fill: parent
        orientation: ListView.Horizontal
        snapMode: ListView.SnapOneItem
        highlightRangeMode: ListView.StrictlyEnforceRange
        boundsBehavior: Flickable.StopAtBounds
        model: page.refs
        currentIndex: page.index
        onCurrentIndexChanged: preview.current = currentIndex
        Component.onCompleted: positionViewAtIndex(page.index, ListView.Beginning)
        delegate: Flickable {
            id: zoomer
            required property string modelData
            width: pager.width
            height: pager.height
            contentWidth: width * scale_
            contentHeight: height * scale_
            clip: true
            interactive: scale_ > 1
            property real scale_: 1
            function zoomBy(factor) {
                scale_ = Math.max(1, Math.min(4, scale_ * factor))
            }
            MediaImage {
                width: zoomer.contentWidth
                height: zoomer.contentHeight
                address: zoomer.modelData
                fit: 4
                kind: "image"
            }
            WheelHandler {
                onWheel: function (event) { zoomer.zoomBy(event.angleDelta.y > 0 ? 1.2 : 1 / 1.2) }
            }
            PinchHandler {
                target: null
                onActiveScaleChanged: zoomer.zoomBy(activeScale > 1 ? 1.02 : 0.98)
            }
            TapHandler {
                onTapped: if (Router.canPop) Router.pop()
            }
        }
    }

    Text {
        objectName: "imagePreviewCounter"
        visible: text !== ""
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 76
        text: preview.counterText
        color: "white"
        font.pixelSize: 28 * page.unit
    }

    Rectangle {
        objectName: "imagePreviewSave"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: 30 * page.unit
        anchors.bottomMargin: 30 * page.unit
        width: saveRow.implicitWidth + 40 * page.unit
        height: saveRow.implicitHeight + 20 * page.unit
        radius: height / 2
        color: "#33FFFFFF"
        Row {
            id: saveRow
            anchors.centerIn: parent
            spacing: 10 * page.unit
            Text {
                text: "↓"
                color: "white"
                font.pixelSize: 26 * page.unit
            }
            Text {
                text: preview.revision >= 0 ? preview.t("chat.saveLocal") : ""
                color: "white"
                font.pixelSize: 26 * page.unit
            }
        }
        TapHandler { onTapped: if (!preview.saving) preview.saveCurrent() }
    }
}
