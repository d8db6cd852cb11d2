import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// The call page of "/message/call": the running one-to-one call with the
// peer, its phase or length, answer and hang-up, and the microphone,
// speaker and camera switches. Opening it marks the controller's page open;
// removing it resets the controller. A long press or a right click on the
// peer or the buttons opens the diagnostics.
Rectangle {
    id: page
    objectName: "callPage"

    color: "#2A2D34"

    // Design pixels, never larger than a phone's on a wide window.
    readonly property real u: Math.min(Rpx.unit, 1.0)
    readonly property bool inCall: vm.phase === "connecting" || vm.phase === "connected"
    readonly property string shownName: vm.peerName !== "" ? vm.peerName : vm.peerId

    function t(key, params) { return vm.revision >= 0 ? vm.tr(key, params || {}) : "" }

    CallViewModel {
        id: vm
        objectName: "callViewModel"
        Component.onCompleted: vm.pageOpen = true
    }
    readonly property alias viewModel: vm

    Component.onDestruction: {
        vm.pageOpen = false
        vm.reset()
    }

    Gradient {
        id: backdrop
        GradientStop { position: 0.0; color: "#3C404A" }
        GradientStop { position: 1.0; color: "#1B1D22" }
    }
    Rectangle {
        anchors.fill: parent
        gradient: backdrop
        visible: vm.phase !== "idle"
    }

    // Video layers of a video call: the big one fills the page.
    CallVideoView {
        id: bigVideo
        objectName: "callBigVideo"
        anchors.fill: parent
        visible: vm.video && stream !== null
        stream: vm.screenSharing ? vm.remoteStream
              : (vm.remoteBig && vm.remoteStream) ? vm.remoteStream
              : (vm.localStream ? vm.localStream : vm.remoteStream)
    }
    CallVideoView {
        id: smallVideo
        objectName: "callSmallVideo"
        visible: vm.video && !vm.screenSharing && stream !== null && stream !== bigVideo.stream
        stream: bigVideo.stream === vm.remoteStream ? vm.localStream : vm.remoteStream
        fit: CallVideoView.Cover
        width: 200 * page.u
        height: 320 * page.u
        anchors.top: parent.top
        anchors.topMargin: 80 * page.u
        anchors.right: parent.right
        anchors.rightMargin: 30 * page.u
        TapHandler { onTapped: vm.toggleLayout() }
    }

    Column {
        id: peer
        objectName: "callPeer"
        visible: vm.phase !== "idle"
        width: parent.width
        anchors.top: parent.top
        anchors.topMargin: (vm.video ? 270 : 220) * page.u
        spacing: 14 * page.u

        ContactAvatar {
            objectName: "callPeerAvatar"
            visible: !(page.inCall && vm.video)
            anchors.horizontalCenter: parent.horizontalCenter
            avatar: vm.peerAvatar
            size: vm.video ? 130 : 190
            px: (vm.video ? 130 : 190) * page.u
            radius: (vm.video ? 130 : 190) * 0.14 * page.u / Math.max(Rpx.unit, 0.001)
        }
        Item { width: 1; height: 12 * page.u }
        Text {
            objectName: "callPeerName"
            width: parent.width - 60 * page.u
            anchors.horizontalCenter: parent.horizontalCenter
            horizontalAlignment: Text.AlignHCenter
            text: page.shownName
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: "#F6F6F6"
            font.weight: Font.DemiBold
            font.pixelSize: (vm.video ? 30 : 36) * page.u
        }
        Text {
            objectName: "callStatus"
            visible: !page.inCall
            width: parent.width - 60 * page.u
            anchors.horizontalCenter: parent.horizontalCenter
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: "#A6FFFFFF"
            font.pixelSize: 28 * page.u
            text: vm.phase === "incoming"
                  ? page.t(vm.video ? "call.incomingVideo" : "call.incomingVoice", { name: page.shownName })
                  : page.t("call.waitingAnswer", { name: page.shownName })
        }
        Text {
            objectName: "callDuration"
            visible: page.inCall && vm.callTime > 0
            anchors.horizontalCenter: parent.horizontalCenter
            text: vm.durationText
            color: "#F6F6F6"
            font.pixelSize: 44 * page.u
        }

        TapHandler {
            acceptedButtons: Qt.RightButton
            onTapped: diagnostics.open()
        }
        TapHandler { onLongPressed: diagnostics.open() }
    }

    component RoundAction: Column {
        id: action
        property string name
        property string label
        property color tint: "#39B54A"
        property bool active: true
        property real edge: 128 * page.u
        signal clicked()
        spacing: 16 * page.u
        width: Math.max(edge, labelText.implicitWidth)

        Rectangle {
            objectName: action.name
            width: action.edge
            height: width
            radius: width / 2
            anchors.horizontalCenter: parent.horizontalCenter
            color: action.active ? action.tint : "#33FFFFFF"
            border.color: "#33FFFFFF"
            border.width: action.active ? 0 : 1
            Rectangle {
                anchors.centerIn: parent
                width: parent.width * 0.34
                height: width
                radius: width / 2
                color: "transparent"
                border.color: "#FFFFFF"
                border.width: Math.max(2, parent.width * 0.05)
            }
            TapHandler { onTapped: action.clicked() }
        }
        Text {
            id: labelText
            anchors.horizontalCenter: parent.horizontalCenter
            text: action.label
            textFormat: Text.PlainText
            color: "#F6F6F6"
            font.pixelSize: 24 * page.u
        }
    }

    Row {
        id: controls
        objectName: "callControls"
        visible: vm.phase !== "idle"
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 60 * page.u
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 36 * page.u

        RoundAction {
            name: "callMicButton"
            visible: vm.phase !== "incoming"
            active: vm.microphoneEnabled
            label: page.t(vm.microphoneEnabled ? "call.micOnState" : "call.micOffState")
            onClicked: vm.toggleMicrophone()
        }
        RoundAction {
            name: "callCameraButton"
            visible: vm.phase !== "incoming" && vm.video
            active: vm.cameraEnabled
            label: page.t(vm.cameraEnabled ? "call.cameraOnState" : "call.cameraOffState")
            onClicked: if (!vm.screenSharing) vm.toggleCamera()
        }
        RoundAction {
            name: "callHangupButton"
            tint: "#E54D42"
            edge: 144 * page.u
            label: page.t(vm.phase === "outgoing" ? "call.cancel" : "call.hangup")
            onClicked: vm.hangup()
        }
        RoundAction {
            name: "callAcceptButton"
            visible: vm.phase === "incoming"
            edge: 144 * page.u
            label: page.t("call.answer")
            onClicked: vm.accept()
        }
        RoundAction {
            name: "callSpeakerButton"
            visible: vm.phase !== "incoming"
            active: vm.speakerEnabled
            label: page.t(vm.speakerEnabled ? "call.speakerOnState" : "call.speakerOffState")
            onClicked: vm.toggleSpeaker()
        }

        TapHandler {
            acceptedButtons: Qt.RightButton
            onTapped: diagnostics.open()
        }
    }

    CallDiagnosticsOpener {
        id: diagnostics
        objectName: "callDiagnosticsOpener"
        view: page
    }
}
