import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// The article page ("/news/detail?id="): title, source line, cover, the
// summary's paragraphs, the excerpt note and the read-original bar.
Rectangle {
    id: page

    property alias articleId: pageModel.articleId
    property alias card: pageModel.card
    property alias model: pageModel
    color: "white"
    objectName: "newsDetailPage"

    NewsDetailPageModel {
        id: pageModel
        realWidth: page.Window.window ? page.Window.window.width : page.width
    }

    AppTitleBar {
        id: bar
        width: page.width
        z: 1
        title: pageModel.barTitle
        MelodeckIconButton {
            id: shareButton
            objectName: "newsDetailShare"
            visible: pageModel.hasArticle
            anchors.right: parent.right
            anchors.rightMargin: 12 * Rpx.unit
            anchors.bottom: parent.bottom
            anchors.bottomMargin: (Rpx.customBarHeight - height) / 2
            iconSize: 44
            iconSource: "qrc:/assets/icons/melodeck-share-dark.svg"
            tip: pageModel.revision, pageModel.tr("news.share")
            onClicked: pageModel.share(shareButton)
        }
    }

    Column {
        objectName: "newsMissing"
        visible: !pageModel.hasArticle
        anchors.centerIn: parent
        spacing: 24 * Rpx.unit
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            textFormat: Text.PlainText
            font.pixelSize: 28 * Rpx.unit
            color: "#999999"
            text: pageModel.revision, pageModel.tr("news.gone")
        }
        Button {
            anchors.horizontalCenter: parent.horizontalCenter
            text: pageModel.revision, pageModel.tr("common.retry")
            onClicked: pageModel.retry()
        }
    }

    Flickable {
        id: body
        visible: pageModel.hasArticle
        anchors.top: bar.bottom
        anchors.bottom: originalBar.top
        width: page.width
        contentHeight: bodyColumn.implicitHeight + 64 * Rpx.unit
        clip: true
        Column {
            id: bodyColumn
            x: 32 * Rpx.unit
            y: 32 * Rpx.unit
            width: body.width - 64 * Rpx.unit
            spacing: 24 * Rpx.unit
            Text {
                objectName: "newsDetailTitle"
                width: parent.width
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 44 * Rpx.unit
                font.weight: Font.DemiBold
                color: "#1A1A1A"
                text: pageModel.title
            }
            Row {
                spacing: 16 * Rpx.unit
                NewsSourceAvatar {
                    sourceKey: pageModel.sourceKey
                    diameter: 48
                }
                Text {
                    visible: pageModel.sourceName !== ""
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 26 * Rpx.unit
                    color: "#576B95"
                    text: pageModel.sourceName
                }
                Text {
                    visible: pageModel.timeText !== ""
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    font.pixelSize: 26 * Rpx.unit
                    color: "#B2B2B2"
                    text: pageModel.timeText
                }
            }
            Rectangle { width: parent.width; height: 1; color: "#E5E5E5" }
            Rectangle {
                objectName: "newsDetailCover"
                visible: pageModel.cover !== ""
                width: parent.width
                height: visible ? width * 9 / 16 : 0
                radius: 12 * Rpx.unit
                color: "#F0F0F0"
                clip: true
                NewsCover {
                    anchors.fill: parent
                    address: pageModel.cover
                }
            }
            Repeater {
                model: pageModel.paragraphs
                delegate: Text {
                    required property string modelData
                    width: bodyColumn.width
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    lineHeight: 1.75
                    font.pixelSize: 32 * Rpx.unit
                    color: "#333333"
                    text: modelData
                }
            }
            Text {
                visible: pageModel.paragraphs.length === 0
                textFormat: Text.PlainText
                font.pixelSize: 30 * Rpx.unit
                color: "#999999"
                text: pageModel.revision, pageModel.tr("news.onlyLink")
            }
            Rectangle { width: parent.width; height: 1; color: "#E5E5E5" }
            Text {
                width: parent.width
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 24 * Rpx.unit
                color: "#999999"
                text: pageModel.revision, "\u270E " + pageModel.tr("news.snippetNote")
            }
        }
    }

    Button {
        id: originalBar
        objectName: "newsReadOriginal"
        visible: pageModel.hasArticle
        enabled: pageModel.hasLink
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24 * Rpx.unit
        x: 32 * Rpx.unit
        width: page.width - 64 * Rpx.unit
        height: visible ? 88 * Rpx.unit : 0
        font.pixelSize: 30 * Rpx.unit
        text: pageModel.revision, "\u2197 " + pageModel.tr("news.readOriginal")
        onClicked: pageModel.openOriginal()
    }
}
