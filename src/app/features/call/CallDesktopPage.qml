import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// The desktop layout of a one-to-one call, drawn from its model: the full
// layout (gradient, videos, top shade, peer block, controls bar) or the
// picture-in-picture layout of a shrunk call window. Every tap goes to the
// model, which reports it to the page's owner.
Item {
    id: page
    objectName: "callDesktopPage"
    property CallDesktopPageModel model
    // Pans of the picture-in-picture layout move the call window.
    signal dragStarted()
    signal dragMoved()
    signal dragEnded()

    clip: true
    Component.onCompleted: if (model) { model.view = page; model.pickerSheet = pickerSheet }
    onModelChanged: if (model) { model.view = page; model.pickerSheet = pickerSheet }

    Component {
        id: pickerSheet
        ScreenSharePickerSheet { picker: page.model ? page.model.picker : null }
    }

    Rectangle {
        anchors.fill: parent
        visible: page.model && page.model.presentation !== "none"
        gradient: Gradient {
            GradientStop { position: 0; color: "#3C404A" }
            GradientStop { position: 1; color: "#1B1D22" }
        }
    }

    // --- Full layout ---
    Item {
        id: full
        objectName: "callDesktopFull"
        anchors.fill: parent
        visible: page.model && page.model.presentation === "full"

        Item {
            anchors.fill: parent
            visible: page.model && page.model.video
            CallVideoView {
                objectName: "callBigVideo"
                anchors.fill: parent
                stream: page.model ? page.model.bigStream : null
                visible: stream !== null
                fit: page.model && page.model.bigContain ? CallVideoView.Contain : CallVideoView.Cover
                MouseArea {
                    anchors.fill: parent
                    onClicked: page.model.toggleControls()
                    // The first click of a double click flipped the controls: flip back.
                    onDoubleClicked: { page.model.toggleControls(); page.model.toggleFill() }
                }
            }
            Rectangle {
                id: topShade
                objectName: "callTopShade"
                // The peer's name and status over a picture (the own camera while
                // it rings) stay readable: the shade reaches below them. It lies
                // over the big picture only, under the small one.
                readonly property real textBottom: peerArea.visible && page.model && page.model.topArrangement
                                                   ? peerBlock.y + peerBlock.height : 0
                anchors.top: parent.top
                width: parent.width
                height: Math.max(120, textBottom + 56)
                visible: page.model && page.model.topShade
                gradient: Gradient {
                    GradientStop { position: 0; color: "#8C000000" }
                    GradientStop { position: topShade.textBottom / topShade.height; color: "#80000000" }
                    GradientStop { position: 1; color: "transparent" }
                }
            }
            CallVideoView {
                id: smallVideo
                objectName: "callSmallVideo"
                width: 192
                height: 144
                radius: 8
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.margins: 16
                stream: page.model ? page.model.smallStream : null
                visible: stream !== null
                fit: page.model && page.model.smallContain ? CallVideoView.Contain : CallVideoView.Cover
                MouseArea {
                    anchors.fill: parent
                    onClicked: page.model.tapSmall()
                }
            }
        }

        Item {
            id: peerArea
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: page.model && page.model.topArrangement ? peerBlock.height + 40 : parent.height - 120
            visible: page.model && page.model.peerInfoVisible
            Column {
                id: peerBlock
                objectName: "callPeerInfo"
                width: parent.width
                y: page.model && page.model.topArrangement ? 40 : (parent.height - height) / 2
                ContactAvatar {
                    objectName: "callPeerAvatar"
                    visible: page.model && page.model.avatarVisible
                    anchors.horizontalCenter: parent.horizontalCenter
                    avatar: page.model ? page.model.avatar : ""
                    circleAvatar: true
                    size: 90
                    px: page.model ? page.model.avatarPx : 72
                    icon: "qrc:/assets/icons/call-person.svg"
                }
                Item { width: 1; height: 18; visible: page.model && page.model.avatarVisible }
                Text {
                    objectName: "callPeerName"
                    width: parent.width - 32
                    anchors.horizontalCenter: parent.horizontalCenter
                    horizontalAlignment: Text.AlignHCenter
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    text: page.model ? page.model.name : ""
                    color: "#F6F6F6"
                    font.weight: Font.DemiBold
                    font.pixelSize: page.model ? page.model.nameSize : 22
                }
                Item { width: 1; height: 10; visible: status.visible }
                Text {
                    id: status
                    objectName: "callStatusText"
                    visible: text.length > 0
                    // Clear of the small video beside it (a running call's line).
                    width: smallVideo.visible && page.model && page.model.topArrangement
                           ? parent.width - 2 * (smallVideo.width + smallVideo.anchors.margins + 8)
                           : parent.width - 32
                    anchors.horizontalCenter: parent.horizontalCenter
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: page.model ? page.model.statusText : ""
                    color: "#A6FFFFFF"
                    font.pixelSize: 14
                }
                Item { width: 1; height: 8; visible: duration.visible }
                Text {
                    id: duration
                    objectName: "callDuration"
                    visible: text.length > 0
                    anchors.horizontalCenter: parent.horizontalCenter
                    textFormat: Text.PlainText
                    text: page.model ? page.model.durationText : ""
                    color: "#F6F6F6"
                    font.pixelSize: 18
                }
            }
        }

        Rectangle {
            id: bar
            objectName: "callControlsBar"
            anchors.bottom: parent.bottom
            width: parent.width
            height: buttonFlow.height + 18 + 26
            visible: page.model && page.model.controlsVisible
            gradient: Gradient {
                GradientStop { position: 0; color: "transparent" }
                GradientStop { position: 1; color: "#8C000000" }
            }
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                onPressAndHold: page.model.barHeld()
                onClicked: (mouse) => { if (mouse.button === Qt.RightButton) page.model.barHeld() }
            }
            Flow {
                id: buttonFlow
                y: 18
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(parent.width - 24, implicitRowWidth)
                readonly property real implicitRowWidth: {
                    const n = page.model ? page.model.buttons.length : 0
                    return n > 0 ? n * 84 + (n - 1) * 36 : 0
                }
                spacing: 36
                Repeater {
                    model: page.model ? page.model.buttons : []
                    delegate: Item {
                        objectName: "callButton_" + modelData.key
                        width: 84
                        height: round.implicitHeight
                        opacity: modelData.enabled ? 1 : 0.35
                        property alias label: round.label
                        CallRoundButton {
                            id: round
                            anchors.horizontalCenter: parent.horizontalCenter
                            size: 56
                            iconSize: 26
                            labelSize: 12
                            labelGap: 6
                            color: modelData.color
                            iconName: modelData.icon
                            iconColor: modelData.iconColor
                            label: modelData.label
                            inert: !modelData.enabled
                            onTapped: page.model.press(modelData.key)
                        }
                    }
                }
            }
        }
    }

    // --- Picture-in-picture layout ---
    Item {
        id: pipLayout
        objectName: "callDesktopPip"
        anchors.fill: parent
        visible: page.model && page.model.presentation === "pip"

        DragHandler {
            target: null
            // The end of a pan is reported once, whether it ends or is cancelled.
            property bool panning: false
            function finish() {
                if (panning) {
                    panning = false
                    page.dragEnded()
                }
            }
            onActiveChanged: {
                if (active) {
                    panning = true
                    page.dragStarted()
                } else {
                    finish()
                }
            }
            onTranslationChanged: if (active) page.dragMoved()
            onCanceled: finish()
        }
        CallVideoView {
            objectName: "callPipVideo"
            anchors.fill: parent
            stream: page.model && page.model.presentation === "pip" ? page.model.bigStream : null
            visible: stream !== null
            fit: page.model && page.model.bigContain ? CallVideoView.Contain : CallVideoView.Cover
            MouseArea {
                anchors.fill: parent
                onClicked: page.model.toggleControls()
                onDoubleClicked: { page.model.toggleControls(); page.model.toggleFill() }
            }
        }
        MouseArea {
            anchors.fill: parent
            visible: page.model && !page.model.bigStream
            onClicked: page.model.toggleControls()
        }
        Column {
            objectName: "callPipPeer"
            visible: page.model && !page.model.bigStream
            anchors.centerIn: parent
            anchors.verticalCenterOffset: pipBar.visible ? -pipBar.height / 2 : 0
            width: parent.width - 16
            ContactAvatar {
                anchors.horizontalCenter: parent.horizontalCenter
                avatar: page.model ? page.model.avatar : ""
                circleAvatar: true
                px: 40
                icon: "qrc:/assets/icons/call-person.svg"
            }
            Item { width: 1; height: 8 }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                maximumLineCount: 1
                textFormat: Text.PlainText
                text: page.model ? page.model.name : ""
                color: "#F6F6F6"
                font.weight: Font.DemiBold
                font.pixelSize: 13
            }
            Item { width: 1; height: 4; visible: pipDuration.visible }
            Text {
                id: pipDuration
                anchors.horizontalCenter: parent.horizontalCenter
                visible: text.length > 0
                textFormat: Text.PlainText
                text: page.model ? page.model.pipDurationText : ""
                color: "#A6FFFFFF"
                font.pixelSize: 12
            }
        }
        Rectangle {
            id: pipBar
            objectName: "callPipBar"
            anchors.bottom: parent.bottom
            width: parent.width
            height: 30 + 12
            visible: page.model && page.model.controlsVisible
            gradient: Gradient {
                GradientStop { position: 0; color: "transparent" }
                GradientStop { position: 1; color: "#8C000000" }
            }
            // Taps between the buttons stay on the bar.
            MouseArea { anchors.fill: parent }
            Row {
                anchors.centerIn: parent
                Repeater {
                    model: page.model ? page.model.pipButtons : []
                    delegate: Item {
                        objectName: "callPipButton_" + modelData.key
                        width: 40
                        height: 30
                        opacity: modelData.enabled ? 1 : 0.35
                        Rectangle {
                            anchors.centerIn: parent
                            width: 30
                            height: 30
                            radius: 15
                            color: modelData.color
                            CallIcon {
                                anchors.centerIn: parent
                                width: 17
                                height: 17
                                name: modelData.icon
                                color: modelData.iconColor
                            }
                        }
                        ToolTip.visible: tip.containsMouse
                        ToolTip.text: modelData.label
                        MouseArea {
                            id: tip
                            anchors.fill: parent
                            hoverEnabled: true
                            enabled: modelData.enabled
                            onClicked: page.model.press(modelData.key)
                        }
                    }
                }
            }
        }
    }
}
