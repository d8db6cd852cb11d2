import QtQuick
import Tessaro

// One source's block: header, the lead article, further rows and the more
// row. Every text from a feed is plain text.
Rectangle {
    id: card

    // One row of NewsListPageModel.cardRows.
    property var cardData
    signal openArticle(string id)
    signal expand(string key)

    readonly property var articles: cardData ? cardData.articles : []

    x: 20 * Rpx.unit
    width: parent ? parent.width - 40 * Rpx.unit : 0
    height: column.implicitHeight
    radius: 12 * Rpx.unit
    color: "white"
    clip: true
    objectName: "newsSourceCard_" + (cardData ? cardData.key : "")

    Column {
        id: column
        width: card.width

        // Header
        Item {
            width: column.width
            height: 112 * Rpx.unit
            NewsSourceAvatar {
                id: badge
                x: 28 * Rpx.unit
                anchors.verticalCenter: parent.verticalCenter
                sourceKey: card.cardData ? card.cardData.key : ""
                diameter: 64
            }
            Text {
                anchors.left: badge.right
                anchors.leftMargin: 20 * Rpx.unit
                anchors.right: time.left
                anchors.rightMargin: 16 * Rpx.unit
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 31 * Rpx.unit
                font.weight: Font.Medium
                color: "#1A1A1A"
                text: card.cardData ? card.cardData.name : ""
            }
            Text {
                id: time
                anchors.right: parent.right
                anchors.rightMargin: 28 * Rpx.unit
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                font.pixelSize: 26 * Rpx.unit
                color: "#B2B2B2"
                text: card.cardData ? card.cardData.timeText : ""
            }
        }

        // Lead
        Item {
            objectName: "newsLead"
            width: column.width
            visible: card.articles.length > 0
            readonly property var lead: card.articles.length > 0 ? card.articles[0] : null
            readonly property bool pictured: lead !== null && lead.image !== ""
            height: pictured ? width * 9 / 16 : leadTitle.implicitHeight + 28 * Rpx.unit
            NewsCover {
                anchors.fill: parent
                visible: parent.pictured
                address: parent.pictured ? parent.lead.image : ""
            }
            Rectangle {
                anchors.fill: parent
                visible: parent.pictured
                gradient: Gradient {
                    GradientStop { position: 0.5; color: "#00000000" }
                    GradientStop { position: 1.0; color: "#A6000000" }
                }
            }
            Text {
                id: leadTitle
                x: 28 * Rpx.unit
                width: parent.width - 56 * Rpx.unit
                y: parent.pictured ? parent.height - height - 24 * Rpx.unit : 0
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                maximumLineCount: parent.pictured ? 2 : 3
                lineHeight: 1.35
                font.pixelSize: 37 * Rpx.unit
                font.weight: Font.DemiBold
                color: parent.pictured ? "white" : "#1A1A1A"
                style: parent.pictured ? Text.Raised : Text.Normal
                styleColor: "#59000000"
                text: parent.lead ? parent.lead.title : ""
            }
            MouseArea {
                anchors.fill: parent
                onClicked: card.openArticle(parent.lead.id)
            }
        }

        // Rows
        Repeater {
            model: Math.max(0, card.articles.length - 1)
            delegate: Item {
                id: row
                objectName: "newsRow"
                required property int index
                readonly property var article: card.articles[index + 1]
                readonly property bool pictured: article.image !== ""
                width: column.width
                height: Math.max(rowTitle.implicitHeight + (pictured ? 6 * Rpx.unit : 0),
                                 pictured ? 132 * Rpx.unit : 0) + 52 * Rpx.unit
                Rectangle {
                    x: 28 * Rpx.unit
                    width: parent.width - x
                    height: Math.max(1, 2 * Rpx.unit)
                    color: "#E5E5E5"
                }
                Rectangle {
                    objectName: "unreadDot"
                    visible: !row.article.read
                    x: 28 * Rpx.unit
                    y: 26 * Rpx.unit + 13 * Rpx.unit + (row.pictured ? 6 * Rpx.unit : 0)
                    width: 14 * Rpx.unit
                    height: width
                    radius: width / 2
                    color: "#FA5151"
                }
                Text {
                    id: rowTitle
                    x: 28 * Rpx.unit + (row.article.read ? 0 : 26 * Rpx.unit)
                    y: 26 * Rpx.unit + (row.pictured ? 6 * Rpx.unit : 0)
                    width: parent.width - x - 28 * Rpx.unit - (row.pictured ? 156 * Rpx.unit : 0)
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                    maximumLineCount: 2
                    lineHeight: 1.4
                    font.pixelSize: 33 * Rpx.unit
                    color: row.article.read ? "#666666" : "#1A1A1A"
                    text: row.article.title
                }
                NewsCover {
                    visible: row.pictured
                    small: true
                    anchors.right: parent.right
                    anchors.rightMargin: 28 * Rpx.unit
                    y: 26 * Rpx.unit
                    width: 132 * Rpx.unit
                    height: width
                    address: row.pictured ? row.article.image : ""
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: card.openArticle(row.article.id)
                }
            }
        }

        // More
        Item {
            objectName: "newsMoreRow"
            visible: card.cardData ? card.cardData.hidden > 0 : false
            width: column.width
            height: visible ? moreLabel.implicitHeight + 52 * Rpx.unit : 0
            Rectangle {
                x: 28 * Rpx.unit
                width: parent.width - x
                height: Math.max(1, 2 * Rpx.unit)
                color: "#E5E5E5"
            }
            Text {
                id: moreLabel
                x: 28 * Rpx.unit
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                font.pixelSize: 30 * Rpx.unit
                color: "#333333"
                text: card.cardData ? card.cardData.moreLabel : ""
            }
            Text {
                anchors.right: parent.right
                anchors.rightMargin: 22 * Rpx.unit
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                font.pixelSize: 40 * Rpx.unit
                color: "#B2B2B2"
                text: "\u2304"
            }
            MouseArea {
                anchors.fill: parent
                onClicked: card.expand(card.cardData.key)
            }
        }
    }
}
