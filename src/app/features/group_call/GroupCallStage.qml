import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// The page's centre: the failure view, the joining placeholder, another
// member's screen, the card of one's own share, the active speaker or the
// wall, as the model chooses. Narrow sizes are in rpx, wide ones in pixels.
Item {
    id: stage
    objectName: "groupCallStage"

    property GroupCallPageModel page
    readonly property GroupCallStageModel model: page ? page.stage : null
    property bool wide: false
    readonly property string kind: model ? model.kind : "joining"
    // Pixels per design unit of this layout.
    readonly property real u: wide ? 1 : Rpx.unit

    function t(key) { return page && page.revision >= 0 ? page.tr(key) : "" }

    clip: true

    component StageText: Text {
        width: stage.width - 2 * (stage.wide ? 24 : 40) * stage.u
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        color: "#F6F6F6"
    }

    component StageButton: Text {
        id: button
        signal tapped()
        textFormat: Text.PlainText
        color: "#FF4DA3FF"
        font.pixelSize: (stage.wide ? 15 : 30) * stage.u
        padding: (stage.wide ? 8 : 16) * stage.u
        MouseArea {
            anchors.fill: parent
            onClicked: button.tapped()
        }
    }

    // --- Joining placeholder ---
    Column {
        objectName: "groupCallJoining"
        visible: stage.kind === "joining"
        anchors.centerIn: parent
        spacing: (stage.wide ? 18 : 30) * stage.u
        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            running: parent.visible
            palette.dark: "#F6F6F6"
        }
        StageText {
            text: stage.t("group.callJoining")
            font.pixelSize: (stage.wide ? 14 : 28) * stage.u
        }
    }

    // --- Failure view ---
    Column {
        objectName: "groupCallFailure"
        visible: stage.kind === "failure"
        anchors.centerIn: parent
        spacing: (stage.wide ? 12 : 24) * stage.u
        CallIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            width: (stage.wide ? 48 : 90) * stage.u
            height: width
            // The call went on elsewhere: nothing failed.
            name: stage.model && stage.model.movedAway ? "phone" : "error"
            color: stage.model && stage.model.movedAway ? "#FF39B54A" : "#FFFA5151"
        }
        StageText {
            objectName: "groupCallFailedText"
            text: stage.model ? stage.model.failureText : ""
            font.pixelSize: (stage.wide ? 16 : 30) * stage.u
        }
        StageText {
            objectName: "groupCallErrorText"
            visible: text.length > 0
            text: stage.model ? stage.model.error : ""
            color: "#99FFFFFF"
            font.pixelSize: (stage.wide ? 12 : 22) * stage.u
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: (stage.wide ? 16 : 32) * stage.u
            StageButton {
                objectName: "groupCallRetry"
                text: stage.model ? stage.model.retryText : ""
                onTapped: stage.page.retry()
            }
            StageButton {
                objectName: "groupCallBack"
                text: stage.t("group.callBack")
                onTapped: stage.page.hangup()
            }
        }
    }

    // --- Another member's screen ---
    Item {
        objectName: "groupCallScreen"
        anchors.fill: parent
        visible: stage.kind === "screen"
        CallVideoView {
            objectName: "groupCallScreenVideo"
            anchors.fill: parent
            stream: parent.visible && stage.model ? stage.model.screenStream : null
            fit: CallVideoView.Contain
        }
        Rectangle {
            objectName: "groupCallSharingChip"
            x: 24 * stage.u
            y: parent.height - height - 24 * stage.u
            width: chipRow.implicitWidth + 2 * chipRow.pad
            height: chipRow.implicitHeight + chipRow.pad
            radius: height / 2
            color: "#99000000"
            Row {
                id: chipRow
                readonly property real pad: (stage.wide ? 12 : 22) * stage.u
                x: pad
                anchors.verticalCenter: parent.verticalCenter
                spacing: (stage.wide ? 6 : 10) * stage.u
                CallIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    width: (stage.wide ? 16 : 28) * stage.u
                    height: width
                    name: "screen-share"
                    color: "white"
                }
                Text {
                    objectName: "groupCallSharingLabel"
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    text: stage.model ? stage.model.sharingLabel : ""
                    color: "white"
                    font.pixelSize: (stage.wide ? 13 : 24) * stage.u
                }
            }
        }
    }

    // --- One's own screen ---
    Column {
        objectName: "groupCallOwnScreen"
        visible: stage.kind === "ownScreen"
        anchors.centerIn: parent
        spacing: (stage.wide ? 12 : 24) * stage.u
        CallIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            width: (stage.wide ? 64 : 120) * stage.u
            height: width
            name: "screen-share"
            color: "#FF39B54A"
        }
        StageText {
            text: stage.t("call.sharingNotice")
            font.pixelSize: (stage.wide ? 17 : 32) * stage.u
        }
        StageText {
            text: stage.t("group.callMyScreenHint")
            color: "#99FFFFFF"
            font.pixelSize: (stage.wide ? 13 : 24) * stage.u
        }
    }

    // --- Active speaker ---
    GroupCallSpeakerView {
        objectName: "groupCallSpeaker"
        anchors.fill: parent
        visible: stage.kind === "speaker"
        model: stage.model
        wide: stage.wide
        speakingText: stage.t("group.callSpeaking")
    }

    // --- Wall of avatars ---
    GroupCallWall {
        objectName: "groupCallWall"
        anchors.fill: parent
        visible: stage.kind === "wall"
        model: stage.model
        wide: stage.wide
        emptyText: stage.t("group.callEmpty")
    }
}
