import QtQuick
import Tessaro

// The forward picker: cancel, title and complete; the search field; friends
// then groups with their marks; the running count. It closes with the chosen
// targets in the order of choosing, or nothing.
Item {
    id: root
    objectName: "forwardPicker"

    property string excludeId
    // Given by the sheet.
    property var sheet
    readonly property real unit: Rpx.unit

    implicitHeight: (Window.height > 0 ? Window.height : 800) * 0.7

    ForwardPickerModel {
        id: picker
        objectName: "forwardPickerModel"
        excludeId: root.excludeId
        keyword: search.text
    }

    Item {
        id: header
        width: parent.width
        height: 90 * root.unit
        PlainText {
            objectName: "forwardPickerCancel"
            anchors.left: parent.left
            anchors.leftMargin: 30 * root.unit
            anchors.verticalCenter: parent.verticalCenter
            text: picker.revision >= 0 ? picker.t("common.cancel") : ""
            color: "#FF888888"
            font.pixelSize: 28 * root.unit
            TapHandler { onTapped: if (root.sheet) root.sheet.close(undefined) }
        }
        PlainText {
            anchors.centerIn: parent
            text: picker.revision >= 0 ? picker.t("message.forward") : ""
            color: "#FF1A1A1A"
            font.pixelSize: 32 * root.unit
            font.weight: Font.DemiBold
        }
        PlainText {
            objectName: "forwardPickerComplete"
            anchors.right: parent.right
            anchors.rightMargin: 30 * root.unit
            anchors.verticalCenter: parent.verticalCenter
            text: picker.revision >= 0 ? picker.t("common.complete") : ""
            color: "#FF0389FB"
            font.pixelSize: 28 * root.unit
            TapHandler {
                onTapped: {
                    const chosen = picker.complete()
                    if (chosen !== undefined && root.sheet)
                        root.sheet.close(chosen)
                }
            }
        }
    }

    Rectangle {
        id: searchBox
        anchors.top: header.bottom
        x: 30 * root.unit
        width: parent.width - 60 * root.unit
        height: 64 * root.unit
        radius: height / 2
        color: "#FFF2F2F2"
        Image {
            id: searchIcon
            x: 20 * root.unit
            anchors.verticalCenter: parent.verticalCenter
            width: 30 * root.unit
            height: width
            sourceSize: Qt.size(width * 2, height * 2)
            source: "qrc:/assets/icons/search-grey.svg"
        }
        TextInput {
            id: search
            objectName: "forwardPickerSearch"
            anchors.left: searchIcon.right
            anchors.leftMargin: 12 * root.unit
            anchors.right: parent.right
            anchors.rightMargin: 20 * root.unit
            anchors.verticalCenter: parent.verticalCenter
            font.pixelSize: 28 * root.unit
            clip: true
            PlainText {
                visible: search.text === ""
                anchors.verticalCenter: parent.verticalCenter
                text: picker.revision >= 0 ? picker.t("common.keywords") : ""
                color: "#FFAAAAAA"
                font.pixelSize: 28 * root.unit
            }
        }
    }

    ListView {
        id: list
        objectName: "forwardPickerList"
        anchors.top: searchBox.bottom
        anchors.topMargin: 16 * root.unit
        anchors.bottom: footer.top
        width: parent.width
        clip: true
        model: picker
        delegate: Item {
            id: tile
            required property int index
            required property string label
            required property string avatar
            required property bool isGroup
            required property bool checked
            objectName: "forwardPickerRow"
            width: ListView.view.width
            height: 100 * root.unit
            ContactAvatar {
                x: 30 * root.unit
                anchors.verticalCenter: parent.verticalCenter
                avatar: tile.avatar
                circleAvatar: true
                size: 60
                icon: tile.isGroup ? "qrc:/assets/icons/group-fill.svg"
                                   : "qrc:/assets/icons/person-fill.svg"
            }
            PlainText {
                x: 120 * root.unit
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - x - 100 * root.unit
                text: tile.label
                wrapMode: Text.NoWrap
                elide: Text.ElideRight
                color: "#FF1A1A1A"
                font.pixelSize: 28 * root.unit
            }
            Rectangle {
                objectName: "forwardPickerMark"
                anchors.right: parent.right
                anchors.rightMargin: 30 * root.unit
                anchors.verticalCenter: parent.verticalCenter
                width: 40 * root.unit
                height: width
                radius: width / 2
                color: tile.checked ? "#FF0389FB" : "transparent"
                border.width: tile.checked ? 0 : 2
                border.color: "#FFCCCCCC"
                Text {
                    visible: tile.checked
                    anchors.centerIn: parent
                    text: "✓"
                    color: "white"
                    font.pixelSize: 26 * root.unit
                    font.bold: true
                }
            }
            Rectangle {
                anchors.bottom: parent.bottom
                x: 120 * root.unit
                width: parent.width - x
                height: 0.5
                color: "#FFE5E5E5"
            }
            TapHandler { onTapped: picker.toggle(tile.index) }
        }
    }
    PlainText {
        objectName: "forwardPickerEmpty"
        visible: !picker.loading && list.count === 0
        anchors.centerIn: list
        text: picker.revision >= 0 ? picker.t("common.noData") : ""
        color: "#FF999999"
        font.pixelSize: 28 * root.unit
    }
    Rectangle {
        id: loadingSpinner
        objectName: "forwardPickerSpinner"
        visible: picker.loading
        anchors.centerIn: list
        width: 24; height: 24; radius: 12
        color: "transparent"
        border.width: 2
        border.color: "#FF999999"
        // By id: inside the animator "parent" is not the spinner.
        RotationAnimator on rotation {
            running: loadingSpinner.visible
            from: 0; to: 360; duration: 900
            loops: Animation.Infinite
        }
    }

    Item {
        id: footer
        anchors.bottom: parent.bottom
        width: parent.width
        height: 80 * root.unit
        Rectangle { width: parent.width; height: 0.5; color: "#FFE5E5E5" }
        PlainText {
            objectName: "forwardPickerCount"
            anchors.centerIn: parent
            text: picker.revision >= 0
                  ? picker.t("common.checked") + " " + picker.chosenCount + " / " + picker.limit : ""
            color: "#FF666666"
            font.pixelSize: 26 * root.unit
        }
    }
}
