import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// The news digest page ("/news/index"): one card per source, search, the
// skeleton, the retry view and the updating bar.
Rectangle {
    id: page

    property alias model: pageModel
    color: "#EDEDED"
    objectName: "newsListPage"

    NewsListPageModel {
        id: pageModel
        realWidth: page.Window.window ? page.Window.window.width : page.width
    }

    // Title bar
    Rectangle {
        id: bar
        width: page.width
        height: 88 * Rpx.unit
        color: "#EDEDED"
        z: 1
        Text {
            visible: !pageModel.searching
            anchors.centerIn: parent
            textFormat: Text.PlainText
            font.pixelSize: 34 * Rpx.unit
            font.weight: Font.Medium
            color: "#1A1A1A"
            text: pageModel.revision, pageModel.tr("news.title")
        }
        TextField {
            id: search
            objectName: "newsSearchField"
            visible: pageModel.searching
            anchors.left: parent.left
            anchors.leftMargin: 24 * Rpx.unit
            anchors.right: searchButton.left
            anchors.verticalCenter: parent.verticalCenter
            placeholderText: pageModel.revision, pageModel.tr("news.searchHint")
            background: null
            font.pixelSize: 30 * Rpx.unit
            text: pageModel.searchText
            onTextEdited: pageModel.searchText = text
            onVisibleChanged: if (visible) forceActiveFocus()
        }
        ToolButton {
            id: searchButton
            objectName: "newsSearchButton"
            anchors.right: parent.right
            // In line with the cards' column below, not against the window's edge.
            anchors.rightMargin: 20 * Rpx.unit
            anchors.verticalCenter: parent.verticalCenter
            text: pageModel.searching ? "\u2715" : "\u2315"
            font.pixelSize: 34 * Rpx.unit
            ToolTip.text: pageModel.revision, pageModel.tr(pageModel.searching ? "common.cancel" : "news.search")
            onClicked: pageModel.searching ? pageModel.closeSearch() : pageModel.openSearch()
        }
    }

    Item {
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: page.width

        NewsListSkeleton {
            anchors.fill: parent
            visible: pageModel.phase === "skeleton"
        }

        RetryView {
            objectName: "newsRetry"
            anchors.fill: parent
            visible: pageModel.phase === "retry"
            message: pageModel.errorText
            label: pageModel.revision, pageModel.tr("common.retry")
            onRetry: pageModel.retry()
        }

        Flickable {
            id: feed
            objectName: "newsFeed"
            anchors.fill: parent
            visible: pageModel.phase === "feed"
            contentHeight: feedColumn.implicitHeight + 52 * Rpx.unit
            boundsBehavior: Flickable.DragOverBounds
            clip: true
            Column {
                id: feedColumn
                y: 12 * Rpx.unit
                width: feed.width
                spacing: 16 * Rpx.unit
                Row {
                    objectName: "newsUpdating"
                    visible: pageModel.updating
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 12 * Rpx.unit
                    // The small arc, not the style's busy indicator: at this
                    // size the indicator's padding leaves it no room to draw,
                    // and it would turn unseen, a frame each time.
                    VoiceSpinner {
                        objectName: "newsUpdatingSpinner"
                        anchors.verticalCenter: parent.verticalCenter
                        size: 24 * Rpx.unit
                        color: "#07C160"
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        font.pixelSize: 23 * Rpx.unit
                        color: "#999999"
                        text: pageModel.revision, pageModel.tr("news.updating")
                    }
                }
                Text {
                    visible: pageModel.cardRows.count === 0
                    width: feedColumn.width
                    topPadding: 160 * Rpx.unit
                    horizontalAlignment: Text.AlignHCenter
                    textFormat: Text.PlainText
                    font.pixelSize: 27 * Rpx.unit
                    color: "#999999"
                    text: pageModel.revision, pageModel.tr("common.noData")
                }
                Repeater {
                    model: pageModel.cardRows
                    delegate: NewsSourceCard {
                        required property var row
                        cardData: row
                        onOpenArticle: id => pageModel.open(id)
                        onExpand: key => pageModel.expand(key)
                    }
                }
            }
        }

        Flickable {
            id: results
            objectName: "newsResults"
            anchors.fill: parent
            visible: pageModel.phase === "results"
            contentHeight: resultColumn.implicitHeight + 24 * Rpx.unit
            clip: true
            Column {
                id: resultColumn
                y: 12 * Rpx.unit
                width: results.width
                spacing: 12 * Rpx.unit
                Text {
                    objectName: "newsSearchEmpty"
                    visible: pageModel.resultRows.count === 0
                    width: resultColumn.width
                    topPadding: 160 * Rpx.unit
                    horizontalAlignment: Text.AlignHCenter
                    textFormat: Text.PlainText
                    font.pixelSize: 27 * Rpx.unit
                    color: "#999999"
                    text: pageModel.revision, pageModel.tr("news.searchEmpty")
                }
                Repeater {
                    model: pageModel.resultRows
                    delegate: Rectangle {
                        required property var row
                        x: 20 * Rpx.unit
                        width: resultColumn.width - 40 * Rpx.unit
                        height: resultText.implicitHeight + 48 * Rpx.unit
                        color: "white"
                        radius: 12 * Rpx.unit
                        Column {
                            id: resultText
                            x: 28 * Rpx.unit
                            y: 24 * Rpx.unit
                            width: parent.width - 56 * Rpx.unit
                            spacing: 10 * Rpx.unit
                            Text {
                                width: parent.width
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                elide: Text.ElideRight
                                maximumLineCount: 2
                                lineHeight: 1.4
                                font.pixelSize: 33 * Rpx.unit
                                color: row.read ? "#666666" : "#1A1A1A"
                                text: row.title
                            }
                            Text {
                                visible: row.meta !== ""
                                width: parent.width
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.pixelSize: 24 * Rpx.unit
                                color: "#999999"
                                text: row.meta
                            }
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: pageModel.open(row.id)
                        }
                    }
                }
            }
        }
    }

    Component.onCompleted: Qt.callLater(pageModel.pageShown)
}
