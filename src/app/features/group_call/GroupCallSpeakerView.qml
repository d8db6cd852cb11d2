import QtQuick
import Tessaro

// The active speaker large, with the speaking ring, their name and
// "speaking"; under it, when the stage is tall enough, a strip of the other
// members in the call.
Item {
    id: view

    property GroupCallStageModel model
    property bool wide: false
    property string speakingText
    readonly property real u: wide ? 1 : Rpx.unit
    readonly property var speaker: model ? model.speaker : ({})

    // The members beside the speaker: read in the binding, so that the
    // wide strip comes as soon as somebody joins the speaker.
    readonly property int others: model ? model.stripMembers.count : 0
    // Narrow: in rpx, 0 without a strip; wide: in pixels.
    readonly property real stripRpx: !wide && model ? model.narrowStrip(height, Rpx.unit) : 0
    readonly property real stripHeight: {
        if (!wide)
            return stripRpx * Rpx.unit
        void others
        return model ? model.wideStrip(height) : 0
    }
    readonly property real stripAvatar: wide ? 56 : (model ? model.narrowStripAvatar(stripRpx) : 0) * Rpx.unit

    Item {
        id: main
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: parent.height - view.stripHeight

        Column {
            id: block
            objectName: "groupCallSpeakerBlock"
            anchors.centerIn: parent
            // Scaled down, never up, to fit above the strip.
            scale: Math.min(1, main.height / Math.max(1, implicitHeight),
                            main.width / Math.max(1, implicitWidth))
            GroupCallAvatar {
                id: speakerAvatar
                objectName: "group-call-speaker-" + (view.speaker.memberId || "")
                anchors.horizontalCenter: parent.horizontalCenter
                avatar: view.speaker.avatar || ""
                edge: (view.wide ? 150 : 200) * view.u
                unit: view.u
                wide: view.wide
                speaking: true
                muted: !!view.speaker.muted
                sharing: !!view.speaker.sharing
            }
            Item { width: 1; height: speakerAvatar.inset + (view.wide ? 18 : 26) * view.u }
            Text {
                objectName: "groupCallSpeakerName"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, view.width - 48 * view.u)
                elide: Text.ElideRight
                textFormat: Text.PlainText
                text: view.speaker.name || ""
                color: "#F6F6F6"
                font.weight: Font.DemiBold
                font.pixelSize: (view.wide ? 19 : 34) * view.u
            }
            Item { width: 1; height: (view.wide ? 6 : 10) * view.u }
            Text {
                objectName: "groupCallSpeakingText"
                anchors.horizontalCenter: parent.horizontalCenter
                textFormat: Text.PlainText
                text: view.speakingText
                color: "#FF39B54A"
                font.pixelSize: (view.wide ? 13 : 24) * view.u
            }
        }
    }

    ListView {
        id: strip
        objectName: "groupCallStrip"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: view.stripHeight
        visible: height > 0
        orientation: ListView.Horizontal
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        spacing: (view.wide ? 28 : 40) * view.u
        leftMargin: spacing
        rightMargin: spacing
        model: view.model ? view.model.stripMembers : null
        delegate: Item {
            required property string memberId
            required property string name
            required property string avatar
            required property bool speaking
            required property bool muted
            required property bool sharing
            width: Math.max(tile.implicitWidth, view.stripAvatar * 1.3)
            height: strip.height
            GroupCallTile {
                id: tile
                anchors.centerIn: parent
                width: parent.width
                memberId: parent.memberId
                name: parent.name
                avatar: parent.avatar
                speaking: parent.speaking
                muted: parent.muted
                sharing: parent.sharing
                edge: view.stripAvatar
                unit: view.u
                wide: view.wide
            }
        }
    }
}
