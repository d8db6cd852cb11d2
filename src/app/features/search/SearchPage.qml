import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// Finds the stored friends and groups as the user types and opens the
// chosen one; nothing is sent to the server.
Rectangle {
    id: page
    objectName: "searchPage"

    // The route's scope: 1 all, 2 contacts, 3 groups.
    property int searchType: 1

    color: "#EDEDED"

    SearchPageModel {
        id: vm
        searchType: page.searchType
        keyword: field.text
    }
    readonly property alias pageModel: vm

    AppTitleBar {
        id: bar
        title: vm.title
    }

    Rectangle {
        id: searchBar
        anchors.top: bar.bottom
        width: parent.width
        height: field.height + 32 * Rpx.unit
        color: "white"
        Image {
            id: searchIcon
            x: 30 * Rpx.unit
            anchors.verticalCenter: parent.verticalCenter
            width: 34 * Rpx.unit
            height: width
            sourceSize: Qt.size(width, height)
            source: "qrc:/assets/icons/search-grey.svg"
        }
        TextField {
            id: field
            objectName: "searchField"
            anchors.left: searchIcon.right
            anchors.leftMargin: 12 * Rpx.unit
            anchors.right: clear.visible ? clear.left : parent.right
            anchors.rightMargin: 30 * Rpx.unit
            anchors.verticalCenter: parent.verticalCenter
            font.pixelSize: 28 * Rpx.unit
            placeholderText: vm.revision >= 0 ? vm.tr("common.keywords") : ""
            placeholderTextColor: "#999999"
            background: Item {}
            focus: true
            Component.onCompleted: forceActiveFocus()
        }
        Image {
            id: clear
            objectName: "searchClear"
            visible: field.text !== ""
            anchors.right: parent.right
            anchors.rightMargin: 30 * Rpx.unit
            anchors.verticalCenter: parent.verticalCenter
            width: 34 * Rpx.unit
            height: width
            sourceSize: Qt.size(width, height)
            source: "qrc:/assets/icons/close-grey.svg"
            MouseArea {
                anchors.fill: parent
                anchors.margins: -10
                onClicked: field.text = ""
            }
        }
    }

    ContactsEmpty {
        objectName: "searchEmpty"
        visible: vm.empty
        anchors.centerIn: results
        text: vm.revision >= 0 ? vm.tr("common.none") : ""
    }

    Flickable {
        id: results
        objectName: "searchResults"
        visible: !vm.empty
        anchors.top: searchBar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        contentHeight: resultColumn.height
        Column {
            id: resultColumn
            width: results.width
            SearchSectionHeader {
                visible: friendRepeater.count > 0
                text: vm.revision >= 0 ? vm.tr("user.friend") : ""
            }
            Repeater {
                id: friendRepeater
                model: vm.friends
                delegate: SearchResultRow {
                    onTapped: vm.openContact(contactId, false)
                }
            }
            SearchSectionHeader {
                visible: groupRepeater.count > 0
                text: vm.revision >= 0 ? vm.tr("user.group") : ""
            }
            Repeater {
                id: groupRepeater
                model: vm.groups
                delegate: SearchResultRow {
                    group: true
                    onTapped: vm.openContact(contactId, true)
                }
            }
        }
    }
}
