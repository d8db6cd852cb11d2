import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// Opens the call diagnostics sheet over `view`: the record of the current or
// last call, redrawn with every new snapshot, with copy and export.
Item {
    id: opener

    property Item view
    readonly property alias model: diag

    function open() {
        if (!diag.overlays || !opener.view)
            return
        diag.overlays.showAppSheet(opener.view, sheetContent, "white",
                                   { isScrollControlled: true, cornerRadius: 12 },
                                   function () {})
    }

    CallDiagnosticsSheetModel {
        id: diag
    }

    Component {
        id: sheetContent

        Item {
            id: sheetRoot
            objectName: "callDiagnosticsSheet"
            property var sheet
            readonly property real u: Math.min(Rpx.unit, 1.0)
            width: parent ? parent.width : 0
            implicitHeight: Math.min(body.implicitHeight + footer.height,
                                     (opener.view ? opener.view.height : 800) * 0.8)
            height: implicitHeight

            function t(key) { return diag.revision >= 0 ? diag.tr(key) : "" }

            component SectionTitle: Text {
                width: parent.width
                textFormat: Text.PlainText
                font.pixelSize: 28 * sheetRoot.u
                font.weight: Font.Bold
                color: "#1A1A1A"
                topPadding: 20 * sheetRoot.u
            }
            component Line: Text {
                width: parent.width
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 24 * sheetRoot.u
                color: "#666666"
            }

            Flickable {
                id: scroller
                anchors.top: parent.top
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: footer.top
                contentHeight: body.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds

                Column {
                    id: body
                    x: 32 * sheetRoot.u
                    width: scroller.width - 64 * sheetRoot.u
                    topPadding: 28 * sheetRoot.u
                    bottomPadding: 24 * sheetRoot.u
                    spacing: 8 * sheetRoot.u

                    Text {
                        objectName: "callDiagnosticsTitle"
                        width: parent.width
                        text: sheetRoot.t("call.diagnostics")
                        textFormat: Text.PlainText
                        font.pixelSize: 34 * sheetRoot.u
                        font.weight: Font.DemiBold
                        color: "#1A1A1A"
                    }
                    Line {
                        objectName: "callDiagnosticsSubtitle"
                        visible: diag.hasRecord
                        text: diag.subtitle
                    }
                    Line {
                        objectName: "callDiagnosticsEmpty"
                        visible: !diag.hasRecord
                        topPadding: 20 * sheetRoot.u
                        text: sheetRoot.t("call.diagEmpty")
                    }

                    Column {
                        visible: diag.hasRecord
                        width: parent.width
                        spacing: 8 * sheetRoot.u

                        Rectangle {
                            objectName: "callDiagnosticsHint"
                            width: parent.width
                            height: hintText.implicitHeight + 28 * sheetRoot.u
                            radius: 12 * sheetRoot.u
                            color: Qt.rgba(diag.hintColor.r, diag.hintColor.g, diag.hintColor.b, 0.08)
                            Text {
                                id: hintText
                                x: 20 * sheetRoot.u
                                width: parent.width - 40 * sheetRoot.u
                                anchors.verticalCenter: parent.verticalCenter
                                text: diag.hint
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font.pixelSize: 26 * sheetRoot.u
                                color: diag.hintColor
                            }
                        }

                        SectionTitle { text: sheetRoot.t("call.diagCandidates") }
                        Line { objectName: "callDiagnosticsCandidates"; text: diag.candidatesLine }

                        SectionTitle { text: sheetRoot.t("call.diagConnection") }
                        Repeater {
                            model: diag.connectionLines
                            delegate: Line { required property string modelData; text: modelData }
                        }

                        SectionTitle {
                            visible: diag.iceServers.length > 0
                            text: sheetRoot.t("call.diagIceServers")
                        }
                        Repeater {
                            model: diag.iceServers
                            delegate: Line { required property string modelData; text: modelData }
                        }

                        SectionTitle { text: sheetRoot.t("call.diagSignals") }
                        Line { objectName: "callDiagnosticsSignals"; text: diag.signalsLine }

                        SectionTitle { text: sheetRoot.t("call.diagTimeline") }
                        Repeater {
                            model: diag.timeline
                            delegate: Line {
                                required property string modelData
                                text: modelData
                                font.pixelSize: 22 * sheetRoot.u
                            }
                        }
                    }
                }
            }

            Item {
                id: footer
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 128 * sheetRoot.u

                Rectangle {
                    width: parent.width
                    height: 1
                    color: "#E5E5E5"
                }

                component FooterButton: Rectangle {
                    id: fb
                    property string label
                    property bool enabledLook: true
                    signal clicked()
                    height: 84 * sheetRoot.u
                    radius: 12 * sheetRoot.u
                    color: enabledLook ? "#F2F2F2" : "#F7F7F7"
                    Text {
                        anchors.centerIn: parent
                        text: fb.label
                        textFormat: Text.PlainText
                        font.pixelSize: 28 * sheetRoot.u
                        color: fb.enabledLook ? "#0389FB" : "#B2B2B2"
                    }
                    TapHandler { onTapped: fb.clicked() }
                }

                Row {
                    visible: diag.hasRecord
                    anchors.centerIn: parent
                    spacing: 24 * sheetRoot.u
                    FooterButton {
                        objectName: "callDiagnosticsCopy"
                        width: (footer.width - 88 * sheetRoot.u) / 2
                        label: sheetRoot.t("call.diagCopy")
                        onClicked: diag.copy()
                    }
                    FooterButton {
                        objectName: "callDiagnosticsExport"
                        width: (footer.width - 88 * sheetRoot.u) / 2
                        enabledLook: !diag.exporting
                        label: sheetRoot.t(diag.exporting ? "call.diagExporting" : "call.diagExport")
                        onClicked: if (!diag.exporting) diag.exportSummary()
                    }
                }
                FooterButton {
                    objectName: "callDiagnosticsClose"
                    visible: !diag.hasRecord
                    anchors.centerIn: parent
                    width: footer.width - 64 * sheetRoot.u
                    label: sheetRoot.t("common.close")
                    onClicked: if (sheetRoot.sheet) sheetRoot.sheet.close(undefined)
                }
            }
        }
    }
}
