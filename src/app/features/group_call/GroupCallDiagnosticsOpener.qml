import QtQuick
import Tessaro

// Opens the group-call diagnostics sheet over `view`: the running call's
// room, redrawn with every new entry of its trace; failures in red; the
// summary copied with a toast.
Item {
    id: opener

    property Item view
    readonly property alias model: diag

    function open() {
        if (!diag.overlays || !opener.view)
            return
        diag.refresh()
        diag.overlays.showAppSheet(opener.view, sheetContent, "white",
                                   { isScrollControlled: true, cornerRadius: 12 },
                                   function () {})
    }

    GroupCallDiagnosticsSheetModel {
        id: diag
    }

    Component {
        id: sheetContent

        Item {
            id: sheetRoot
            objectName: "groupCallDiagnosticsSheet"
            property var sheet
            readonly property real u: Math.min(Rpx.unit, 1.0)
            width: parent ? parent.width : 0
            implicitHeight: Math.min(body.implicitHeight + footer.height,
                                     (opener.view ? opener.view.height : 800) * 0.8)
            height: implicitHeight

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
                objectName: "groupCallDiagnosticsScroller"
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
                        objectName: "groupCallDiagnosticsTitle"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: diag.title
                        textFormat: Text.PlainText
                        font.pixelSize: 34 * sheetRoot.u
                        font.weight: Font.DemiBold
                        color: "#1A1A1A"
                    }

                    SectionTitle { text: diag.roomTitle }
                    Repeater {
                        model: diag.roomLines
                        delegate: Line { required property string modelData; text: modelData }
                    }

                    SectionTitle { text: diag.subscriptionsTitle }
                    Repeater {
                        model: diag.subscriptions
                        delegate: Line { required property string modelData; text: modelData }
                    }

                    SectionTitle { text: diag.countersTitle }
                    Line { objectName: "groupCallDiagnosticsCounters"; text: diag.counters }

                    SectionTitle { text: diag.timelineTitle }
                    Repeater {
                        model: diag.timeline
                        delegate: Line {
                            required property var modelData
                            objectName: "groupCallDiagnosticsLine"
                            text: modelData.text
                            color: modelData.failure ? "#FA5151" : "#999999"
                            font.pixelSize: 22 * sheetRoot.u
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
                    signal clicked()
                    width: (footer.width - 88 * sheetRoot.u) / 2
                    height: 84 * sheetRoot.u
                    radius: 12 * sheetRoot.u
                    color: "#F2F2F2"
                    Text {
                        anchors.centerIn: parent
                        text: fb.label
                        textFormat: Text.PlainText
                        font.pixelSize: 28 * sheetRoot.u
                        color: "#0389FB"
                    }
                    TapHandler { onTapped: fb.clicked() }
                }

                Row {
                    anchors.centerIn: parent
                    spacing: 24 * sheetRoot.u
                    FooterButton {
                        objectName: "groupCallDiagnosticsCopy"
                        label: diag.revision >= 0 ? diag.tr("call.diagCopy") : ""
                        onClicked: diag.copy()
                    }
                    FooterButton {
                        objectName: "groupCallDiagnosticsClose"
                        label: diag.revision >= 0 ? diag.tr("common.close") : ""
                        onClicked: if (sheetRoot.sheet) sheetRoot.sheet.close(undefined)
                    }
                }
            }
        }
    }
}
