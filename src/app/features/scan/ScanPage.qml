import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// The QR scanner: the camera picture under the scan frame, the torch, a
// picture from the album; the error view when the camera does not run. With
// desktop features on only a notice.
Rectangle {
    id: page
    objectName: "scanPage"

    color: "black"

    ScanPageModel {
        id: vm
        view: page
        textContent: scannedText
    }
    readonly property alias pageModel: vm

    Component {
        id: scannedText
        VelicDialogText {
            objectName: "scanTextDialog"
            maxHeight: 500 * Rpx.unit
            message: vm.tr("message.scanContent") + "\n" + vm.shownText
        }
    }

    // Desktop features on: the notice alone.
    Column {
        objectName: "scanDesktopTip"
        visible: vm.desktopFeatures
        anchors.centerIn: parent
        width: parent.width - 80 * Rpx.unit
        spacing: 30 * Rpx.unit
        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 120 * Rpx.unit
            height: width
            sourceSize: Qt.size(width, height)
            source: "qrc:/assets/icons/scan-frame-white.svg"
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: vm.revision >= 0 ? vm.tr("scan.desktopTip") : ""
            color: "white"
            font.pixelSize: 30 * Rpx.unit
        }
    }

    Item {
        id: camera
        visible: !vm.desktopFeatures
        anchors.fill: parent

        ScanPreviewItem {
            id: preview
            objectName: "scanPreview"
            anchors.fill: parent
            model: vm
            visible: !vm.cameraFailed
        }

        // The scan frame: it ignores touches.
        Item {
            id: frame
            objectName: "scanFrame"
            visible: !vm.cameraFailed
            // 60% of the width; a wide window keeps room for the tips.
            readonly property real side: Math.min(page.width * 0.6, middle.height * 0.6)
            readonly property real mark: side * 60 / 450
            readonly property real line: 6 * Rpx.unit
            width: side
            height: side
            anchors.horizontalCenter: parent.horizontalCenter
            y: middle.y + (middle.height - side) / 2 - 60 * Rpx.unit
            Repeater {
                model: 4
                Item {
                    required property int index
                    readonly property bool atRight: index === 1 || index === 2
                    readonly property bool atBottom: index >= 2
                    x: atRight ? frame.side - frame.mark : 0
                    y: atBottom ? frame.side - frame.mark : 0
                    width: frame.mark
                    height: frame.mark
                    Rectangle {
                        color: "#07C160"
                        width: frame.mark
                        height: frame.line
                        y: parent.atBottom ? frame.mark - frame.line : 0
                    }
                    Rectangle {
                        color: "#07C160"
                        width: frame.line
                        height: frame.mark
                        x: parent.atRight ? frame.mark - frame.line : 0
                    }
                }
            }
        }
        Column {
            visible: frame.visible
            anchors.top: frame.bottom
            anchors.topMargin: 40 * Rpx.unit
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width - 80 * Rpx.unit
            spacing: 12 * Rpx.unit
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: vm.revision >= 0 ? vm.tr("message.scanTip") : ""
                color: "white"
                style: Text.Outline
                styleColor: "#66000000"
                font.pixelSize: 28 * Rpx.unit
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: vm.revision >= 0 ? vm.tr("scan.albumHint") : ""
                color: "#9A9A9A"
                font.pixelSize: 24 * Rpx.unit
            }
        }

        // The room between the title bar and the album button.
        Item {
            id: middle
            anchors.top: parent.top
            anchors.topMargin: Rpx.customBarHeight + Rpx.statusBarHeight
            anchors.bottom: album.top
            width: parent.width
        }

        // The camera does not run: why, and the way to the settings.
        Column {
            objectName: "scanCameraError"
            visible: vm.cameraFailed
            anchors.centerIn: middle
            width: parent.width - 120 * Rpx.unit
            spacing: 30 * Rpx.unit
            Image {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 120 * Rpx.unit
                height: width
                sourceSize: Qt.size(width, height)
                source: vm.permissionDenied ? "qrc:/assets/icons/scan-camera-denied-grey.svg"
                                            : "qrc:/assets/icons/scan-camera-off-grey.svg"
            }
            Text {
                objectName: "scanCameraErrorText"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: vm.revision >= 0
                      ? vm.tr(vm.permissionDenied ? "perm.needCamera" : "message.cameraError") : ""
                color: "white"
                font.pixelSize: 28 * Rpx.unit
            }
            Rectangle {
                objectName: "scanGotoSettings"
                anchors.horizontalCenter: parent.horizontalCenter
                width: gotoText.implicitWidth + 60 * Rpx.unit
                height: 72 * Rpx.unit
                radius: 8 * Rpx.unit
                color: "#07C160"
                Text {
                    id: gotoText
                    anchors.centerIn: parent
                    text: vm.revision >= 0 ? vm.tr("common.gotoAuth") : ""
                    color: "white"
                    font.pixelSize: 28 * Rpx.unit
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: vm.openSettings()
                }
            }
        }

        // The title bar: white on black, the torch where the camera has one.
        Item {
            id: bar
            width: parent.width
            height: Rpx.customBarHeight + Rpx.statusBarHeight
            OverlayKeepOut { anchors.fill: parent }
            Text {
                objectName: "scanBack"
                visible: Router.canPop
                anchors.left: parent.left
                anchors.leftMargin: 24 * Rpx.unit
                anchors.verticalCenter: title.verticalCenter
                text: "\u2039"
                font.pixelSize: 56 * Rpx.unit
                color: "white"
                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -16
                    onClicked: Router.pop()
                }
            }
            Text {
                id: title
                anchors.horizontalCenter: parent.horizontalCenter
                y: Rpx.statusBarHeight + (Rpx.customBarHeight - height) / 2
                text: vm.revision >= 0 ? vm.tr("user.scan") : ""
                color: "white"
                font.pixelSize: 34 * Rpx.unit
                font.bold: true
            }
            Image {
                objectName: "scanTorch"
                visible: vm.hasTorch
                anchors.right: parent.right
                anchors.rightMargin: 30 * Rpx.unit
                anchors.verticalCenter: title.verticalCenter
                width: 44 * Rpx.unit
                height: width
                sourceSize: Qt.size(width, height)
                source: vm.torchOn ? "qrc:/assets/icons/scan-torch-on-white.svg"
                                   : "qrc:/assets/icons/scan-torch-white.svg"
                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -12
                    onClicked: vm.toggleTorch()
                }
            }
        }

        // The album, always.
        Rectangle {
            id: album
            objectName: "scanAlbum"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 120 * Rpx.unit
            width: albumRow.width + 60 * Rpx.unit
            height: 84 * Rpx.unit
            radius: height / 2
            color: "#99000000"
            border.color: "#33FFFFFF"
            border.width: 1
            Row {
                id: albumRow
                anchors.centerIn: parent
                spacing: 14 * Rpx.unit
                Image {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 40 * Rpx.unit
                    height: width
                    sourceSize: Qt.size(width, height)
                    source: "qrc:/assets/icons/scan-picture-white.svg"
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: vm.revision >= 0 ? vm.tr("common.album") : ""
                    color: "white"
                    font.pixelSize: 28 * Rpx.unit
                }
            }
            MouseArea {
                anchors.fill: parent
                enabled: !vm.busy
                onClicked: vm.pickFromAlbum()
            }
        }
    }

    Connections {
        target: page.Window.window
        function onFrameSwapped() { vm.firstFrameShown() }
    }
}
