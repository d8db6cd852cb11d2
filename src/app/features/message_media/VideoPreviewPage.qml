import QtQuick
import Tessaro

// One video over the whole window on black: it plays once ready, a tap
// pauses or resumes (or retries after a failure), the bar seeks, and the
// save and close pills stay in every state. Every behaviour is in
// VideoPreviewModel.
Rectangle {
    id: page
    objectName: "videoPreviewPage"

    property string url
    property string name
    readonly property real unit: Rpx.unit
    readonly property VideoPreviewModel model: player

    color: "black"

    VideoPreviewModel {
        id: player
        objectName: "videoPreviewModel"
        url: page.url
        name: page.name
    }

    function tr(key) { return player.revision >= 0 ? player.t(key) : key }

    TapHandler { onTapped: player.tap() }

    // The failure: a crossed-out camera above the network error.
    Column {
        objectName: "videoPreviewError"
        visible: player.failed
        anchors.centerIn: parent
        spacing: 20 * page.unit
        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 96 * page.unit
            height: width
            MediaIcon { anchors.fill: parent; name: "camera"; color: "#FF888888" }
            Rectangle {
                anchors.centerIn: parent
                width: parent.width * 1.1
                height: 4 * page.unit
                radius: height / 2
                rotation: 45
                color: "#FF888888"
            }
        }
        PlainText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: page.tr("network.error")
            color: "white"
            font.pixelSize: 28 * page.unit
        }
    }

    // Opening.
    Rectangle {
        objectName: "videoPreviewSpinner"
        visible: !player.failed && !player.ready
        anchors.centerIn: parent
        width: 48; height: 48; radius: 24
        color: "transparent"
        border.width: 4
        border.color: "#99FFFFFF"
        Rectangle { width: 24; height: 24; color: page.color }
        RotationAnimator on rotation {
            running: !player.failed && !player.ready
            from: 0; to: 360; duration: 900
            loops: Animation.Infinite
        }
    }

    Item {
        id: frame
        objectName: "videoPreviewFrame"
        visible: player.ready
        anchors.centerIn: parent
        readonly property real ratio: player.aspectRatio > 0 ? player.aspectRatio : 16 / 9
        width: Math.min(parent.width, parent.height * ratio)
        height: width / ratio
        CallVideoView {
            objectName: "videoPreviewView"
            anchors.fill: parent
            stream: player.stream
            fit: CallVideoView.Contain
        }
        MediaIcon {
            objectName: "videoPreviewPlayIcon"
            visible: !player.playing
            anchors.centerIn: parent
            width: 120 * page.unit
            height: width
            name: "play"
            color: "white"
        }
    }

    Text {
        objectName: "videoPreviewBack"
        x: 30 * page.unit
        y: 30 * page.unit
        text: "‹ " + page.tr("chat.closeVideo")
        color: "white"
        // A light picture under white text: the outline keeps it readable.
        style: Text.Outline
        styleColor: "#99000000"
        font.pixelSize: 30 * page.unit
        TapHandler { onTapped: if (Router.canPop) Router.pop() }
    }

    // The played part blue, what has arrived light, the rest faint.
    Item {
        id: bar
        objectName: "videoPreviewProgress"
        visible: player.ready
        x: 30 * page.unit
        width: parent.width - 60 * page.unit
        height: 24
        y: parent.height - 140 * page.unit - height - 5
        readonly property real played: player.duration > 0 ? player.position / player.duration : 0
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width; height: 4; radius: 2
            color: "#33FFFFFF"
        }
        Rectangle {
            objectName: "videoPreviewBuffered"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width * player.buffered; height: 4; radius: 2
            color: "#66FFFFFF"
        }
        Rectangle {
            objectName: "videoPreviewPlayed"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width * bar.played; height: 4; radius: 2
            color: "#FF0389FB"
        }
        Rectangle {
            x: parent.width * bar.played - width / 2
            anchors.verticalCenter: parent.verticalCenter
            width: 14; height: 14; radius: 7
            color: "white"
        }
        DragHandler {
            target: null
            xAxis.enabled: true
            yAxis.enabled: false
            onCentroidChanged: if (active) player.seekTo(centroid.position.x / bar.width)
        }
        TapHandler { onTapped: function (point) { player.seekTo(point.position.x / bar.width) } }
    }

    Row {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: 30 * page.unit
        anchors.bottomMargin: 30 * page.unit
        spacing: 20 * page.unit
        Repeater {
            model: [
                { name: "videoPreviewSave", key: "chat.saveLocal" },
                { name: "videoPreviewClose", key: "common.close" }
            ]
            delegate: Rectangle {
                required property var modelData
                objectName: modelData.name
                width: pillText.implicitWidth + 40 * page.unit
                height: pillText.implicitHeight + 20 * page.unit
                radius: height / 2
                // Dark, so the white label reads over a light picture too.
                color: "#73000000"
                Text {
                    id: pillText
                    anchors.centerIn: parent
                    text: page.tr(modelData.key)
                    color: "white"
                    style: Text.Outline
                    styleColor: "#99000000"
                    font.pixelSize: 26 * page.unit
                }
                TapHandler {
                    onTapped: {
                        if (modelData.name === "videoPreviewSave") {
                            if (!player.saving)
                                player.saveVideo()
                        } else if (Router.canPop) {
                            Router.pop()
                        }
                    }
                }
            }
        }
    }
}
