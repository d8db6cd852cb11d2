import QtQuick
import Tessaro

// The messages of the conversation that mention the user, newest first;
// read-only. Shown in a sheet; "close" or a tap outside closes it.
Item {
    id: panel
    objectName: "mentionPanel"

    property string conversationId
    property string userId
    // Given by the sheet.
    property var sheet

    implicitHeight: (Window.height > 0 ? Window.height : 800) * 0.7

    MentionPanelModel {
        id: mentions
        conversationId: panel.conversationId
        userId: panel.userId
    }

    Item {
        id: header
        width: parent.width
        height: 90 * Rpx.unit
        PlainText {
            anchors.left: parent.left
            anchors.leftMargin: 30 * Rpx.unit
            anchors.verticalCenter: parent.verticalCenter
            text: mentions.revision >= 0 ? mentions.t("message.detail") : ""
            font.pixelSize: 32 * Rpx.unit
            font.bold: true
        }
        PlainText {
            objectName: "mentionPanelClose"
            anchors.right: parent.right
            anchors.rightMargin: 30 * Rpx.unit
            anchors.verticalCenter: parent.verticalCenter
            text: mentions.revision >= 0 ? mentions.t("common.close") : ""
            color: "#FFE54D42"
            font.pixelSize: 28 * Rpx.unit
            TapHandler { onTapped: if (panel.sheet) panel.sheet.close(undefined) }
        }
    }

    ListView {
        id: rows
        objectName: "mentionPanelList"
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        model: mentions.rows
        delegate: Item {
            required property var modelData
            width: ListView.view.width
            height: column.height + 30 * Rpx.unit
            Column {
                id: column
                x: 30 * Rpx.unit
                y: 15 * Rpx.unit
                width: parent.width - 60 * Rpx.unit
                spacing: 8 * Rpx.unit
                Item {
                    width: parent.width
                    height: name.implicitHeight
                    PlainText {
                        id: name
                        width: parent.width - time.implicitWidth - 20 * Rpx.unit
                        wrapMode: Text.NoWrap
                        elide: Text.ElideRight
                        text: modelData.name
                        font.pixelSize: 28 * Rpx.unit
                    }
                    PlainText {
                        id: time
                        anchors.right: parent.right
                        anchors.verticalCenter: name.verticalCenter
                        wrapMode: Text.NoWrap
                        text: modelData.time
                        color: "#FF999999"
                        font.pixelSize: 22 * Rpx.unit
                    }
                }
                PlainText {
                    width: parent.width
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    text: modelData.text
                    color: "#FF555555"
                    font.pixelSize: 26 * Rpx.unit
                }
            }
            Rectangle {
                anchors.bottom: parent.bottom
                x: 30 * Rpx.unit
                width: parent.width - 60 * Rpx.unit
                height: 0.5
                color: AppTheme.light.hairline
            }
        }
    }
    PlainText {
        objectName: "mentionPanelEmpty"
        visible: mentions.loaded && mentions.rows.length === 0
        anchors.centerIn: rows
        text: mentions.revision >= 0 ? mentions.t("common.noData") : ""
        color: "#FF999999"
        font.pixelSize: 28 * Rpx.unit
    }
    Rectangle {
        objectName: "mentionPanelSpinner"
        visible: !mentions.loaded
        anchors.centerIn: rows
        width: 24; height: 24; radius: 12
        color: "transparent"
        border.width: 2
        border.color: "#FF999999"
    }
}
