import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// Finds users on the server by a keyword; a friend's row opens the chat,
// anyone else's their page.
Rectangle {
    id: page
    objectName: "userSearchPage"
    color: "#EDEDED"

    UserSearchPageModel { id: vm }
    readonly property alias pageModel: vm
    function t(key) { return vm.revision >= 0 ? vm.tr(key) : "" }

    AppTitleBar {
        id: bar
        title: page.t("friend.seachFriend")
    }

    Rectangle {
        id: searchBar
        anchors.top: bar.bottom
        width: parent.width
        height: 110 * Rpx.unit
        color: "white"
        PeopleSearchField {
            anchors.fill: parent
            fieldName: "userSearchField"
            buttonName: "userSearchButton"
            iconSize: 36
            fontSize: 28
            placeholder: page.t("user.seachUser")
            buttonText: page.t("common.search")
            filledButton: true
            buttonEnabled: !vm.loading
            onAccepted: text => vm.search(text)
            onSearchPressed: text => vm.search(text)
            Component.onCompleted: focusField()
        }
    }

    BusyIndicator {
        anchors.centerIn: list
        visible: vm.loading
        running: visible
    }

    ListView {
        id: list
        objectName: "userSearchList"
        anchors.top: searchBar.bottom
        anchors.topMargin: 16 * Rpx.unit
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        visible: !vm.loading
        model: vm.rows
        header: Item {
            width: list.width
            height: list.count === 0 ? empty.height + 80 * Rpx.unit : 0
            ContactsEmpty {
                id: empty
                objectName: "userSearchEmpty"
                visible: list.count === 0
                y: 80 * Rpx.unit
                anchors.horizontalCenter: parent.horizontalCenter
                text: vm.searched ? page.t("friend.searchNoData") : page.t("common.none")
            }
        }
        delegate: Rectangle {
            id: row
            required property int index
            required property string userId
            required property string name
            required property string avatar
            required property bool isFriend
            objectName: "userSearchRow_" + index
            width: list.width
            height: 120 * Rpx.unit
            color: rowTap.pressed ? "#ECECEC" : "white"
            MouseArea {
                id: rowTap
                anchors.fill: parent
                onClicked: vm.openDetail(row.index)
            }
            ContactAvatar {
                id: rowAvatar
                x: 30 * Rpx.unit
                anchors.verticalCenter: parent.verticalCenter
                avatar: row.avatar
                circleAvatar: true
                size: 80
            }
            PlainText {
                anchors.left: rowAvatar.right
                anchors.leftMargin: 20 * Rpx.unit
                anchors.right: action.left
                anchors.rightMargin: 20 * Rpx.unit
                anchors.verticalCenter: parent.verticalCenter
                elide: Text.ElideRight
                text: row.name
                font.pixelSize: 30 * Rpx.unit
            }
            Text {
                id: action
                objectName: "userSearchAction_" + row.index
                anchors.right: parent.right
                anchors.rightMargin: 30 * Rpx.unit
                anchors.verticalCenter: parent.verticalCenter
                text: row.isFriend ? page.t("message.send") : page.t("common.view")
                color: "#0389FB"
                font.pixelSize: 28 * Rpx.unit
                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -12
                    onClicked: row.isFriend ? vm.sendMessage(row.index) : vm.openDetail(row.index)
                }
            }
            Rectangle {
                anchors.bottom: parent.bottom
                x: 130 * Rpx.unit
                width: parent.width - x
                height: 0.5
                color: "#EEEEEE"
            }
        }
    }
}
