import QtQuick
import Tessaro

// "/melodeck/downloads": the downloaded songs; a tap plays them all from
// that row, a long press or a right click asks and deletes one.
MelodeckScaffold {
    id: page
    objectName: "melodeckDownloadsPage"

    property alias model: downloads
    title: downloads.revision, downloads.tr("melodeck.downloadsTitle")

    MelodeckDownloadsModel {
        id: downloads
    }

    Column {
        objectName: "melodeckDownloadsEmpty"
        visible: downloads.rows.length === 0
        anchors.centerIn: parent
        spacing: 24 * Rpx.unit
        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 140 * Rpx.unit
            height: width
            sourceSize: Qt.size(width * 2, height * 2)
            source: "qrc:/assets/icons/melodeck-download-grey.svg"
            opacity: 0.6
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: downloads.revision, downloads.tr("melodeck.downloadsEmpty")
            font.pixelSize: 28 * Rpx.unit
            color: "#8A8A8A"
        }
    }
    ListView {
        id: list
        objectName: "melodeckDownloadsList"
        visible: downloads.rows.length > 0
        anchors.fill: parent
        topMargin: 12 * Rpx.unit
        model: downloads.rows
        delegate: Rectangle {
            id: row
            objectName: "melodeckDownloadRow." + index
            width: list.width
            height: 136 * Rpx.unit
            color: area.pressed ? "#F2F2F2" : "#FFFFFF"
            MouseArea {
                id: area
                anchors.fill: parent
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                onClicked: mouse => {
                    if (mouse.button === Qt.RightButton)
                        downloads.remove(index, row)
                    else
                        downloads.play(index)
                }
                onPressAndHold: downloads.remove(index, row)
            }
            MelodeckCover {
                id: cover
                x: 30 * Rpx.unit
                anchors.verticalCenter: parent.verticalCenter
                link: modelData.cover
                size: 96
                radius: 12
            }
            Column {
                anchors.left: cover.right
                anchors.leftMargin: 24 * Rpx.unit
                anchors.right: check.left
                anchors.rightMargin: 24 * Rpx.unit
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6 * Rpx.unit
                PlainText {
                    width: parent.width
                    elide: Text.ElideRight
                    wrapMode: Text.NoWrap
                    maximumLineCount: 1
                    text: modelData.name
                    font.pixelSize: 30 * Rpx.unit
                    color: "#1A1A1A"
                }
                PlainText {
                    width: parent.width
                    elide: Text.ElideRight
                    wrapMode: Text.NoWrap
                    maximumLineCount: 1
                    text: modelData.singer
                    font.pixelSize: 24 * Rpx.unit
                    color: "#8A8A8A"
                }
            }
            Image {
                id: check
                anchors.right: parent.right
                anchors.rightMargin: 30 * Rpx.unit
                anchors.verticalCenter: parent.verticalCenter
                width: 40 * Rpx.unit
                height: width
                sourceSize: Qt.size(width * 2, height * 2)
                source: "qrc:/assets/icons/melodeck-download-done-green.svg"
            }
            Rectangle {
                anchors.bottom: parent.bottom
                x: 30 * Rpx.unit
                width: parent.width - x
                height: 1
                color: "#EEEEEE"
            }
        }
    }
}
