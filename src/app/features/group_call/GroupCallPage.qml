import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// The group-call page ("/message/group/call?id&name"): joins or returns to
// the call of its group and draws it: the header, the stage and the
// controls, wide (pixels, the whole window) on the desktop layout, narrow
// (rpx) otherwise. Leaving the page keeps the call; its hang-up ends it.
Item {
    id: callPage
    objectName: "groupCallPage"

    property string groupId
    property string groupName
    // Given by the router's page host.
    property string routeKey
    readonly property bool wide: DesktopFlags.wideLayout(Window.width)
    property bool firstFrameDone: false
    property GroupCallPageModel model: GroupCallPageModel {
        groupId: callPage.groupId
        groupName: callPage.groupName
        routeKey: callPage.routeKey
        wide: callPage.wide
    }

    function t(key) { return callPage.model.revision >= 0 ? callPage.model.tr(key) : "" }

    Component.onCompleted: { model.view = callPage; model.open() }
    Component.onDestruction: model.close()

    // The desktop has no other way off the page but the hang-up: the
    // mouse's back button leaves it and the call goes on.
    TapHandler {
        acceptedButtons: Qt.BackButton
        onTapped: callPage.model.back()
    }

    Connections {
        target: callPage.Window.window
        enabled: !callPage.firstFrameDone
        function onFrameSwapped() {
            callPage.firstFrameDone = true
            callPage.model.firstFrameShown()
        }
    }

    Connections {
        target: callPage.model
        function onMembersSheetRequested() {
            if (callPage.model.overlays)
                callPage.model.overlays.showAppSheet(callPage, membersSheet, "white",
                                                 { isScrollControlled: true, cornerRadius: 12,
                                                   maxHeight: callPage.height * 0.7 },
                                                 function () {})
        }
        function onDiagnosticsRequested() { diagnostics.open() }
    }

    GroupCallDiagnosticsOpener {
        id: diagnostics
        view: callPage
    }

    Component {
        id: membersSheet
        GroupCallMembersSheet { page: callPage.model }
    }

    Rectangle {
        anchors.fill: parent
        color: "#15171C"
    }

    // --- No call yet (or it went) ---
    Column {
        objectName: "groupCallSpinner"
        visible: callPage.model.presentation === "spinner"
        anchors.centerIn: parent
        spacing: 18
        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            running: parent.visible
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: callPage.model.joiningText
            textFormat: Text.PlainText
            color: "#F6F6F6"
            font.pixelSize: 14
        }
    }

    // --- Picture-in-picture (never on the desktop) ---
    Item {
        objectName: "groupCallPip"
        anchors.fill: parent
        visible: callPage.model.presentation === "pip"
        Rectangle { anchors.fill: parent; color: "white"; visible: !callPage.model.pipVideo }
        Column {
            anchors.centerIn: parent
            visible: !callPage.model.pipVideo
            spacing: callPage.width * 0.08
            CallIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                width: callPage.width * 0.3
                height: width
                name: "phone"
                color: "#39B54A"
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: callPage.model.pipText
                textFormat: Text.PlainText
                color: "#39B54A"
                font.pixelSize: callPage.width * 0.12
            }
        }
        CallVideoView {
            anchors.fill: parent
            visible: callPage.model.pipVideo
            stream: callPage.model.pipStream
            fit: CallVideoView.Contain
        }
    }

    // --- The call ---
    Loader {
        anchors.fill: parent
        active: callPage.model.presentation === "layout"
        sourceComponent: callPage.wide ? wideLayout : narrowLayout
    }

    // The window's notices (a sound that cannot play, a screen share that
    // failed) show at the top of the stage, above the speaker's picture,
    // not over the names in its middle.
    component NoticeBand: NoticePlace {
        objectName: "groupCallNoticePlace"
        width: parent.width
    }

    component DiagnosticsArea: Item {
        TapHandler {
            acceptedButtons: Qt.RightButton
            onTapped: callPage.model.openDiagnostics()
        }
        TapHandler {
            acceptedButtons: Qt.LeftButton
            onLongPressed: callPage.model.openDiagnostics()
        }
    }

    Component {
        id: wideLayout
        DesktopFrameScope {
            objectName: "groupCallWide"
            Column {
                anchors.fill: parent
                DiagnosticsArea {
                    objectName: "groupCallHeader"
                    width: parent.width
                    height: header.implicitHeight + 40
                    GroupCallHeader {
                        id: header
                        y: 24
                        width: parent.width
                        page: callPage.model
                        title: callPage.groupName
                        unit: 1
                        nameSize: 20
                        subtitleSize: 13
                        warningSize: 12
                    }
                }
                DiagnosticsArea {
                    width: parent.width
                    height: parent.height - y - controlsBox.height
                    GroupCallStage {
                        anchors.fill: parent
                        page: callPage.model
                        wide: true
                    }
                    NoticeBand { height: 64 }
                }
                Item {
                    id: controlsBox
                    width: parent.width
                    height: wideControls.implicitHeight + 56
                    GroupCallControls {
                        id: wideControls
                        y: 20
                        width: parent.width - 48
                        x: 24
                        page: callPage.model
                        wide: true
                    }
                }
            }
        }
    }

    Component {
        id: narrowLayout
        Column {
            objectName: "groupCallNarrow"
            DiagnosticsArea {
                objectName: "groupCallHeader"
                width: parent.width
                height: narrowHeader.implicitHeight + Rpx.statusBarHeight + 60 * Rpx.unit
                GroupCallHeader {
                    id: narrowHeader
                    y: Rpx.statusBarHeight + 30 * Rpx.unit
                    width: parent.width
                    page: callPage.model
                    title: callPage.groupName
                    unit: Rpx.unit
                    nameSize: 32
                    subtitleSize: 24
                    warningSize: 22
                }
            }
            DiagnosticsArea {
                width: parent.width
                height: parent.height - y - narrowControlsBox.height
                GroupCallStage {
                    anchors.fill: parent
                    page: callPage.model
                    wide: false
                }
                NoticeBand { height: 100 * Rpx.unit }
            }
            Item {
                id: narrowControlsBox
                width: parent.width
                height: narrowControls.implicitHeight + 100 * Rpx.unit
                GroupCallControls {
                    id: narrowControls
                    y: 30 * Rpx.unit
                    width: parent.width
                    page: callPage.model
                    wide: false
                }
            }
        }
    }
}
