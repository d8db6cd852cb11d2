import QtQuick
import Tessaro

// The members sheet of the group-call page: everyone of the call's member
// list, in the call or not, with their microphone, screen and speaking
// state. Rebuilt with every change of the call.
Item {
    id: sheetRoot
    objectName: "groupCallMembersSheet"

    property var sheet
    property GroupCallPageModel page

    width: parent ? parent.width : 0
    implicitHeight: title.height + list.contentHeight + 40 * Rpx.unit

    Text {
        id: title
        objectName: "groupCallMembersTitle"
        width: parent.width
        height: 100 * Rpx.unit
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        text: sheetRoot.page ? sheetRoot.page.membersTitle : ""
        textFormat: Text.PlainText
        color: "#1A1A1A"
        font.pixelSize: 32 * Rpx.unit
        font.weight: Font.DemiBold
    }

    ListView {
        id: list
        anchors.top: title.bottom
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 40 * Rpx.unit
        width: parent.width
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: sheetRoot.page ? sheetRoot.page.members : null
        delegate: Item {
            id: row
            required property string memberId
            required property string name
            required property string avatar
            required property bool sharing
            required property bool muted
            required property string status
            required property bool notJoined
            objectName: "group-call-member-row-" + memberId
            width: ListView.view.width
            height: 110 * Rpx.unit

            ContactAvatar {
                id: picture
                x: 32 * Rpx.unit
                anchors.verticalCenter: parent.verticalCenter
                avatar: row.avatar
                size: 70
                radius: 10 * Rpx.unit
            }
            Text {
                anchors.left: picture.right
                anchors.leftMargin: 24 * Rpx.unit
                anchors.right: icons.left
                anchors.rightMargin: 16 * Rpx.unit
                anchors.verticalCenter: parent.verticalCenter
                text: row.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: "#1A1A1A"
                font.pixelSize: 30 * Rpx.unit
            }
            Row {
                id: icons
                anchors.right: statusText.left
                anchors.rightMargin: 16 * Rpx.unit
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10 * Rpx.unit
                CallIcon {
                    visible: row.sharing
                    width: 36 * Rpx.unit
                    height: width
                    name: "screen-share"
                    color: "#39B54A"
                }
                CallIcon {
                    visible: row.muted
                    width: 36 * Rpx.unit
                    height: width
                    name: "mic-off"
                    color: "#FA5151"
                }
            }
            Text {
                id: statusText
                anchors.right: parent.right
                anchors.rightMargin: 32 * Rpx.unit
                anchors.verticalCenter: parent.verticalCenter
                text: row.status
                textFormat: Text.PlainText
                color: row.notJoined ? "#B2B2B2" : "#999999"
                font.pixelSize: 24 * Rpx.unit
            }
        }
    }
}
