import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// The wide desktop login: the brand half and the panel half. QR first; the
// password form only after the country check lets it through.
DesktopFrameScope {
    id: view
    objectName: "desktopLoginView"
    property string title
    property string subtitle
    property string footer
    property bool backVisible: false
    property bool addAccount: false
    property Component form
    property alias model: vm
    signal back()

    DesktopLoginViewModel {
        id: vm
        addAccount: view.addAccount
        onAlertRequested: (message) => vm.overlays.showVelicAlert(view, message, null)
    }

    function showLoginWays(anchor) {
        if (vm.checking)
            return
        const position = vm.overlays.appMenuPosition(view, anchor, 2)
        vm.overlays.showAppContextMenu(view, Qt.point(position.left, position.top),
                                       [{ value: "password", label: vm.tr("user.passlogin") }],
                                       { labelDesignPixels: 28, minEntryWidth: 168 },
                                       function (value) {
                                           if (value === "password")
                                               vm.openPasswordLogin()
                                       })
    }

    // Messages of the sign-in stand over the panel they answer, not across
    // the line between the two halves. Once it is gone the overlay's own
    // binding comes back: a value put back in its place would hold the
    // window's toasts off every page's notice place for good.
    Binding {
        target: TessaroAppState.toastLayer ? TessaroAppState.toastLayer.overlay : null
        property: "area"
        value: panelSide
        when: view.visible
        restoreMode: Binding.RestoreBindingOrValue
    }

    RpxScope {
        anchors.fill: parent
        referenceWidth: 500

        Rectangle {
            id: brandSide
            width: parent.width / 2
            height: parent.height
            gradient: Gradient {
                GradientStop { position: 0.0; color: "#07C160" }
                GradientStop { position: 1.0; color: "#05A050" }
            }
            Column {
                anchors.centerIn: parent
                width: parent.width - 96
                spacing: 14
                Rectangle {
                    width: 84
                    height: 84
                    radius: 20
                    color: "white"
                    Image {
                        anchors.centerIn: parent
                        width: 64
                        height: 64
                        source: "qrc:/assets/images/logo.png"
                        fillMode: Image.PreserveAspectFit
                        smooth: true
                    }
                }
                Text {
                    width: parent.width
                    textFormat: Text.PlainText
                    text: view.title
                    color: "white"
                    font.pixelSize: 32
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                }
                Text {
                    width: parent.width
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    text: view.subtitle
                    color: Qt.rgba(1, 1, 1, 0.85)
                    font.pixelSize: 16
                }
                Row {
                    spacing: 8
                    topPadding: 12
                    Image {
                        width: 20
                        height: 20
                        sourceSize: Qt.size(40, 40)
                        source: "qrc:/assets/icons/auth_qr_white.svg"
                    }
                    Text {
                        textFormat: Text.PlainText
                        text: vm.revision >= 0 ? vm.tr("desktop.scanLoginHint") : ""
                        color: Qt.rgba(1, 1, 1, 0.85)
                        font.pixelSize: 14
                    }
                }
            }
        }

        Rectangle {
            id: panelSide
            x: parent.width / 2
            width: parent.width / 2
            height: parent.height
            color: "#F5F6F7"
            Flickable {
                anchors.fill: parent
                contentWidth: width
                contentHeight: Math.max(height, panelColumn.implicitHeight + 160)
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                Column {
                    id: panelColumn
                    width: Math.min(420, panelSide.width - 40)
                    x: (panelSide.width - width) / 2
                    y: Math.max(80, (panelSide.height - implicitHeight) / 2)
                    spacing: 0

                    // The QR panel.
                    Column {
                        objectName: "qrPanel"
                        visible: vm.qrMode
                        width: parent.width
                        spacing: 18
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            textFormat: Text.PlainText
                            text: vm.revision >= 0 ? vm.tr("desktop.scanLogin") : ""
                            color: "#1A1A1A"
                            font.pixelSize: 20
                            font.weight: Font.DemiBold
                        }
                        Rectangle {
                            objectName: "qrBox"
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 232
                            height: 232
                            radius: 12
                            color: "white"
                            border.color: "#E3E6E9"

                            Column {
                                objectName: "qrConnecting"
                                visible: vm.phase === "connecting"
                                anchors.centerIn: parent
                                spacing: 10
                                BusyIndicator {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    width: 26
                                    height: 26
                                    running: parent.visible
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    text: vm.revision >= 0 ? vm.tr("desktop.qrConnecting") : ""
                                    color: "#7A7E83"
                                    font.pixelSize: 14
                                }
                            }
                            QrCodeItem {
                                id: qrImage
                                objectName: "qrImage"
                                visible: vm.phase === "waiting" && vm.qrUrl !== "" && valid
                                anchors.centerIn: parent
                                width: 200
                                height: 200
                                text: vm.phase === "waiting" ? vm.qrUrl : ""
                            }
                            Image {
                                objectName: "qrPlaceholder"
                                visible: vm.phase === "waiting" && vm.qrUrl !== "" && !qrImage.valid
                                anchors.centerIn: parent
                                width: 64
                                height: 64
                                sourceSize: Qt.size(128, 128)
                                source: "qrc:/assets/icons/auth_qr.svg"
                            }
                            Column {
                                objectName: "qrConfirmed"
                                visible: vm.phase === "confirmed"
                                anchors.centerIn: parent
                                spacing: 10
                                Image {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    width: 56
                                    height: 56
                                    sourceSize: Qt.size(112, 112)
                                    source: "qrc:/assets/icons/auth_check_circle.svg"
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    text: vm.revision >= 0 ? vm.tr("user.qrLoginOk") : ""
                                    color: "#1A1A1A"
                                    font.pixelSize: 15
                                }
                            }
                            Column {
                                objectName: "qrFailed"
                                visible: vm.phase === "failed"
                                anchors.centerIn: parent
                                width: parent.width - 32
                                spacing: 10
                                Image {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    width: 44
                                    height: 44
                                    sourceSize: Qt.size(88, 88)
                                    source: "qrc:/assets/icons/auth_wifi_off.svg"
                                }
                                Text {
                                    width: parent.width
                                    horizontalAlignment: Text.AlignHCenter
                                    wrapMode: Text.Wrap
                                    textFormat: Text.PlainText
                                    text: vm.revision >= 0 ? vm.failureText : ""
                                    color: "#555A60"
                                    font.pixelSize: 14
                                }
                                AuthTextLink {
                                    objectName: "qrRefreshLink"
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    fontSize: 14
                                    label: vm.revision >= 0 ? vm.tr("desktop.qrRefresh") : ""
                                    onTapped: vm.refreshQr()
                                }
                            }
                        }
                        Text {
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                            textFormat: Text.PlainText
                            text: vm.revision >= 0 ? vm.tr("desktop.scanLoginHint") : ""
                            color: "#7A7E83"
                            font.pixelSize: 14
                        }
                        Item {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: Math.max(waysLink.implicitWidth, checkingRow.implicitWidth)
                            height: Math.max(waysLink.implicitHeight, checkingRow.implicitHeight)
                            Row {
                                id: checkingRow
                                objectName: "loginWaysChecking"
                                visible: vm.checking
                                anchors.centerIn: parent
                                spacing: 8
                                BusyIndicator {
                                    width: 14 * Rpx.unit * 2
                                    height: width
                                    running: vm.checking
                                }
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    textFormat: Text.PlainText
                                    text: vm.revision >= 0 ? vm.tr("desktop.otherLoginWays") : ""
                                    color: "#A4A8AD"
                                    font.pixelSize: 14
                                }
                            }
                            AuthTextLink {
                                id: waysLink
                                objectName: "loginWaysLink"
                                visible: !vm.checking
                                anchors.centerIn: parent
                                fontSize: 14
                                label: vm.revision >= 0 ? vm.tr("desktop.otherLoginWays") : ""
                                onTapped: view.showLoginWays(waysLink)
                            }
                        }
                    }

                    // The form panel.
                    Column {
                        objectName: "formPanel"
                        visible: !vm.qrMode
                        width: parent.width
                        spacing: 16
                        Loader {
                            width: parent.width
                            active: !vm.qrMode
                            sourceComponent: view.form
                        }
                        AuthTextLink {
                            objectName: "backToQrLink"
                            anchors.horizontalCenter: parent.horizontalCenter
                            fontSize: 14
                            label: vm.revision >= 0 ? vm.tr("desktop.scanLogin") : ""
                            onTapped: vm.backToQr()
                        }
                    }
                }
            }
        }

        AuthLanguageChip {
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.top: parent.top
            anchors.topMargin: 20
        }
        AuthFooter {
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 16
            width: panelSide.width - 32
            footer: view.footer
        }
        Rectangle {
            objectName: "desktopLoginBack"
            visible: view.backVisible
            x: 20
            y: 20
            width: backRow.implicitWidth + 20
            height: 34
            radius: 17
            color: Qt.rgba(1, 1, 1, 0.18)
            Row {
                id: backRow
                anchors.centerIn: parent
                spacing: 4
                Image {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 18
                    height: 18
                    sourceSize: Qt.size(36, 36)
                    source: "qrc:/assets/icons/auth_back_white.svg"
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    text: vm.revision >= 0 ? vm.tr("common.back") : ""
                    color: "white"
                    font.pixelSize: 14
                }
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: view.back()
            }
        }
    }
}
