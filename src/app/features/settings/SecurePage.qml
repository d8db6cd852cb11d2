import QtQuick
import Tessaro

// Account security ("/mine/secure"): the account, the password, the
// verification entry for unverified users and the cancellation bar.
Rectangle {
    id: page
    objectName: "securePage"
    color: AppTheme.light.background
    property alias model: secure

    SecurePageModel {
        id: secure
        view: page
    }

    AppTitleBar {
        id: bar
        title: secure.revision, secure.tr("user.secure")
    }
    Flickable {
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentHeight: column.height + 40 * Rpx.unit
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        Column {
            id: column
            width: parent.width
            MineList {
                MineListItem {
                    objectName: "secureAccountRow"
                    title: secure.revision, secure.tr("user.myAcount")
                    value: secure.account
                    tappable: true
                    showArrow: true
                    onTapped: secure.openAccountChange()
                }
                MineListItem {
                    objectName: "securePasswordRow"
                    title: secure.revision, secure.tr("user.editPass")
                    tappable: true
                    showArrow: true
                    onTapped: secure.openPasswordChange()
                }
                MineListItem {
                    objectName: "secureVerifyRow"
                    visible: !secure.verified
                    height: visible ? 96 * Rpx.unit : 0
                    title: secure.revision, secure.tr("user.doAuth")
                    tappable: true
                    showArrow: true
                    onTapped: secure.openVerification()
                }
            }
            Item {
                width: 1
                height: 20 * Rpx.unit
            }
            Rectangle {
                objectName: "secureCancelBar"
                width: parent.width
                height: 96 * Rpx.unit
                color: cancelTap.pressed ? "#ECECEC" : "white"
                PlainText {
                    anchors.centerIn: parent
                    wrapMode: Text.NoWrap
                    text: secure.revision, secure.tr("user.cancelAccount")
                    font.pixelSize: 32 * Rpx.unit
                    color: AppTheme.light.toneDanger
                }
                MouseArea {
                    id: cancelTap
                    anchors.fill: parent
                    onClicked: secure.openCancellation()
                }
            }
        }
    }
}
