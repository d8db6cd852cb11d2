import QtQuick
import Tessaro

// The call page ("/message/call") of the main window: nothing while idle,
// the picture-in-picture view, the desktop layout, or the phone layout.
Item {
    id: page
    objectName: "callPage"
    property CallPageModel model: CallPageModel {}

    Component.onCompleted: { model.view = page; model.setViewSize(width, height) }
    onWidthChanged: model.setViewSize(width, height)
    onHeightChanged: model.setViewSize(width, height)

    // No back action leaves the page: the mouse's back button hangs up, and
    // the page goes when the call is over.
    TapHandler {
        acceptedButtons: Qt.BackButton
        onTapped: page.model.back()
    }

    CallDiagnosticsOpener {
        id: diagnostics
        view: page
    }
    Connections {
        target: page.model
        function onDiagnosticsRequested() { diagnostics.open() }
    }

    Rectangle {
        anchors.fill: parent
        color: "#2A2D34"
        visible: page.model.presentation === "phone"
    }

    // --- Desktop layout ---
    Loader {
        anchors.fill: parent
        active: page.model.presentation === "desktop"
        sourceComponent: CallDesktopPage { model: page.model.desktop }
    }

    // --- Picture-in-picture view ---
    Item {
        objectName: "callPipView"
        anchors.fill: parent
        visible: page.model.presentation === "pip"
        Rectangle { anchors.fill: parent; color: "white"; visible: !page.model.pipVideo }
        Column {
            anchors.centerIn: parent
            visible: !page.model.pipVideo
            spacing: parent.width * 0.08
            CallIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                width: page.width * 0.3
                height: width
                name: "phone"
                color: "#39B54A"
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: page.model.pipText
                textFormat: Text.PlainText
                color: "#39B54A"
                font.pixelSize: page.width * 0.12
            }
        }
        CallVideoView {
            anchors.fill: parent
            visible: page.model.pipVideo
            stream: page.model.presentation === "pip" ? page.model.pipRemote : null
            fit: CallVideoView.Cover
        }
        CallVideoView {
            visible: page.model.pipLocal !== null
            stream: page.model.presentation === "pip" ? page.model.pipLocal : null
            fit: CallVideoView.Cover
            width: parent.width * 0.3
            height: width * 4 / 3
            y: parent.height * 0.06
            x: parent.width - width - parent.width * 0.05
        }
    }

    // --- Phone layout ---
    Item {
        id: phone
        objectName: "callPhoneLayout"
        anchors.fill: parent
        visible: page.model.presentation === "phone"

        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0; color: "#3C404A" }
                GradientStop { position: 1; color: "#1B1D22" }
            }
        }
        CallVideoView {
            objectName: "callPhoneBigVideo"
            anchors.fill: parent
            stream: phone.visible ? page.model.bigStream : null
            visible: stream !== null
            fit: page.model.bigCover ? CallVideoView.Cover : CallVideoView.Contain
            onFrameSizeChanged: page.model.bigFrame(frameSize.width, frameSize.height)
            MouseArea {
                anchors.fill: parent
                onClicked: page.model.tapBig()
                onPressAndHold: page.model.toggleFill()
            }
        }
        Rectangle {
            id: phoneTopShade
            objectName: "callPhoneTopShade"
            // The name, status and running time over a picture stay readable:
            // the shade keeps its depth down to the peer block's last line.
            // It lies over the big picture only, under the small one.
            readonly property real textBottom: peer.visible && page.model.video ? peer.y + peer.height : 0
            anchors.top: parent.top
            width: parent.width
            height: Math.max(430 * Rpx.unit, textBottom + 60 * Rpx.unit)
            visible: page.model.topShade
            gradient: Gradient {
                GradientStop { position: 0; color: "#8C000000" }
                GradientStop { position: phoneTopShade.textBottom / phoneTopShade.height; color: "#80000000" }
                GradientStop { position: 1; color: "transparent" }
            }
        }
        CallVideoView {
            id: phoneSmallVideo
            objectName: "callPhoneSmallVideo"
            width: 200 * Rpx.unit
            height: 320 * Rpx.unit
            anchors.top: parent.top
            anchors.topMargin: 80 * Rpx.unit
            anchors.right: parent.right
            anchors.rightMargin: 30 * Rpx.unit
            stream: phone.visible ? page.model.smallStream : null
            visible: stream !== null
            fit: CallVideoView.Cover
            MouseArea { anchors.fill: parent; onClicked: page.model.tapSmall() }
        }

        // A long press or a secondary click on the peer block or the
        // controls opens the diagnostics; their own taps lie above.
        MouseArea {
            x: peer.x; y: peer.y; width: peer.width; height: peer.height
            visible: peer.visible
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            onPressAndHold: page.model.openDiagnostics()
            onClicked: (mouse) => { if (mouse.button === Qt.RightButton) page.model.openDiagnostics() }
        }
        MouseArea {
            x: controls.x; y: controls.y; width: controls.width; height: controls.height
            visible: controls.visible
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            onPressAndHold: page.model.openDiagnostics()
            onClicked: (mouse) => { if (mouse.button === Qt.RightButton) page.model.openDiagnostics() }
        }
        Column {
            id: peer
            objectName: "callPhonePeer"
            visible: page.model.controlsVisible
            width: parent.width
            y: page.model.video ? 270 * Rpx.unit : parent.height - 620 * Rpx.unit - height
            ContactAvatar {
                visible: page.model.avatarVisible
                anchors.horizontalCenter: parent.horizontalCenter
                avatar: page.model.avatar
                circleAvatar: false
                size: page.model.avatarSize
                radius: page.model.avatarSize * 0.14
                icon: "qrc:/assets/icons/call-person.svg"
            }
            Item { width: 1; height: 26 * Rpx.unit; visible: page.model.avatarVisible }
            Text {
                objectName: "callPhoneName"
                width: parent.width - 60 * Rpx.unit
                anchors.horizontalCenter: parent.horizontalCenter
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                textFormat: Text.PlainText
                text: page.model.name
                color: "#F6F6F6"
                font.weight: Font.DemiBold
                font.pixelSize: page.model.nameSize * Rpx.unit
            }
            Item { width: 1; height: 14 * Rpx.unit; visible: phoneStatus.visible || phoneDuration.visible }
            Text {
                id: phoneStatus
                objectName: "callPhoneStatus"
                visible: text.length > 0
                // Clear of the small video beside it (a running call's line).
                width: phoneSmallVideo.visible
                       ? parent.width - 2 * (phoneSmallVideo.width + phoneSmallVideo.anchors.rightMargin + 10 * Rpx.unit)
                       : parent.width - 60 * Rpx.unit
                anchors.horizontalCenter: parent.horizontalCenter
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: page.model.statusText
                color: "#A6FFFFFF"
                font.pixelSize: 28 * Rpx.unit
            }
            Text {
                id: phoneDuration
                objectName: "callPhoneDuration"
                visible: text.length > 0
                anchors.horizontalCenter: parent.horizontalCenter
                textFormat: Text.PlainText
                text: page.model.durationText
                color: "#F6F6F6"
                font.pixelSize: 44 * Rpx.unit
            }
            Item { width: 1; height: 16 * Rpx.unit; visible: page.model.sharingNotice }
            Row {
                visible: page.model.sharingNotice
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 12 * Rpx.unit
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16 * Rpx.unit
                    height: width
                    radius: width / 2
                    color: "#39B54A"
                }
                Text {
                    text: page.model.sharingText
                    textFormat: Text.PlainText
                    color: "#39B54A"
                    font.pixelSize: 24 * Rpx.unit
                }
            }
        }

        Column {
            id: controls
            objectName: "callPhoneControls"
            visible: page.model.controlsVisible
            width: parent.width
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 60 * Rpx.unit
            spacing: 36 * Rpx.unit
            Repeater {
                model: page.model.controlRows
                delegate: Row {
                    id: row
                    property var controlsOfRow: modelData
                    width: controls.width
                    // Evenly spread: equal space around every control.
                    Repeater {
                        model: row.controlsOfRow
                        delegate: Item {
                            width: row.width / row.controlsOfRow.length
                            height: one.implicitHeight
                            CallPhoneControl {
                                id: one
                                anchors.horizontalCenter: parent.horizontalCenter
                                width: implicitWidth
                                height: implicitHeight
                                spec: modelData
                                onPressed: (key) => page.model.press(key)
                            }
                        }
                    }
                }
            }
        }

        Item {
            objectName: "callPhoneMinimize"
            visible: page.model.minimizeVisible
            x: 20 * Rpx.unit
            y: 60 * Rpx.unit
            width: minimize.implicitWidth
            height: minimize.implicitHeight
            CallPhoneControl {
                id: minimize
                spec: page.model.minimizeButton
                onPressed: (key) => page.model.press(key)
            }
        }
    }
}
