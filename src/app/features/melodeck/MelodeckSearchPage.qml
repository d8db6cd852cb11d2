import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// "/melodeck/search": the box, then history, suggestions or the results of
// the three searches in their tabs.
MelodeckScaffold {
    id: page
    objectName: "melodeckSearchPage"

    property alias model: search
    title: ""

    MelodeckSearchModel {
        id: search
    }
    MelodeckPlayerModel {
        id: player
    }

    Rectangle {
        id: box
        x: 24 * Rpx.unit
        y: 16 * Rpx.unit
        width: parent.width - 48 * Rpx.unit
        height: 72 * Rpx.unit
        radius: height / 2
        color: "#F2F2F2"
        Image {
            id: lens
            x: 24 * Rpx.unit
            anchors.verticalCenter: parent.verticalCenter
            width: 32 * Rpx.unit
            height: width
            sourceSize: Qt.size(width * 2, height * 2)
            source: "qrc:/assets/icons/search-grey.svg"
        }
        TextField {
            id: field
            objectName: "melodeckSearchField"
            anchors.left: lens.right
            anchors.leftMargin: 8 * Rpx.unit
            anchors.right: clear.left
            anchors.verticalCenter: parent.verticalCenter
            background: null
            font.pixelSize: 28 * Rpx.unit
            placeholderText: search.revision, search.tr("melodeck.searchHint")
            text: search.text
            onTextEdited: search.edit(text)
            onAccepted: {
                search.search(text)
                focus = false
            }
            Component.onCompleted: forceActiveFocus()
        }
        Text {
            id: clear
            objectName: "melodeckSearchClear"
            visible: field.text.length > 0
            anchors.right: parent.right
            anchors.rightMargin: 24 * Rpx.unit
            anchors.verticalCenter: parent.verticalCenter
            text: "\u2715"
            font.pixelSize: 28 * Rpx.unit
            color: "#8A8A8A"
            TapHandler {
                onTapped: search.edit("")
            }
        }
    }

    Item {
        id: area
        anchors.top: box.bottom
        anchors.topMargin: 16 * Rpx.unit
        anchors.bottom: parent.bottom
        width: parent.width

        BusyIndicator {
            anchors.centerIn: parent
            visible: search.phase === "loading"
            running: visible
        }
        PlainText {
            anchors.centerIn: parent
            visible: search.phase === "error" || search.phase === "empty"
                     || (search.phase === "history" && search.history.length === 0)
            text: search.revision, search.phase === "error" ? search.errorText
                : search.tr(search.phase === "empty" ? "melodeck.searchEmpty" : "melodeck.searchHint")
            font.pixelSize: 28 * Rpx.unit
            color: "#8A8A8A"
        }
        ListView {
            objectName: "melodeckSuggestions"
            visible: search.phase === "suggestions"
            anchors.fill: parent
            clip: true
            model: search.suggestions
            delegate: Item {
                objectName: "melodeckSuggestion." + index
                width: ListView.view.width
                height: 88 * Rpx.unit
                Image {
                    id: icon
                    x: 32 * Rpx.unit
                    anchors.verticalCenter: parent.verticalCenter
                    width: 30 * Rpx.unit
                    height: width
                    sourceSize: Qt.size(width * 2, height * 2)
                    source: "qrc:/assets/icons/search-grey.svg"
                }
                PlainText {
                    anchors.left: icon.right
                    anchors.leftMargin: 20 * Rpx.unit
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    elide: Text.ElideRight
                    wrapMode: Text.NoWrap
                    maximumLineCount: 1
                    text: modelData
                    font.pixelSize: 28 * Rpx.unit
                    color: "#1A1A1A"
                }
                TapHandler {
                    onTapped: search.search(modelData)
                }
            }
        }
        Column {
            objectName: "melodeckHistory"
            visible: search.phase === "history" && search.history.length > 0
            x: 32 * Rpx.unit
            width: parent.width - 64 * Rpx.unit
            spacing: 20 * Rpx.unit
            Item {
                width: parent.width
                height: 56 * Rpx.unit
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: search.revision, search.tr("melodeck.searchHistory")
                    font.pixelSize: 30 * Rpx.unit
                    font.weight: Font.DemiBold
                    color: "#1A1A1A"
                }
                Text {
                    objectName: "melodeckHistoryClear"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: search.revision, search.tr("melodeck.clear")
                    font.pixelSize: 26 * Rpx.unit
                    color: "#8A8A8A"
                    TapHandler {
                        onTapped: search.clearHistory()
                    }
                }
            }
            Flow {
                width: parent.width
                spacing: 16 * Rpx.unit
                Repeater {
                    model: search.history
                    Rectangle {
                        objectName: "melodeckHistoryChip." + index
                        width: chipText.implicitWidth + 40 * Rpx.unit
                        height: 60 * Rpx.unit
                        radius: height / 2
                        color: "#F2F2F2"
                        PlainText {
                            id: chipText
                            anchors.centerIn: parent
                            text: modelData
                            font.pixelSize: 26 * Rpx.unit
                            color: "#1A1A1A"
                        }
                        MouseArea {
                            anchors.fill: parent
                            acceptedButtons: Qt.LeftButton | Qt.RightButton
                            onClicked: mouse => mouse.button === Qt.RightButton
                                       ? search.removeHistory(modelData) : search.search(modelData)
                            onPressAndHold: search.removeHistory(modelData)
                        }
                    }
                }
            }
        }
        Column {
            visible: search.phase === "results"
            anchors.fill: parent
            Row {
                id: tabBar
                width: parent.width
                height: 80 * Rpx.unit
                Repeater {
                    model: search.tabs
                    Item {
                        objectName: "melodeckSearchTab." + modelData.tab
                        width: tabBar.width / Math.max(1, search.tabs.length)
                        height: tabBar.height
                        Text {
                            id: tabLabel
                            anchors.centerIn: parent
                            text: modelData.label
                            font.pixelSize: 28 * Rpx.unit
                            font.weight: search.tab === modelData.tab ? Font.DemiBold : Font.Normal
                            color: search.tab === modelData.tab ? "#07C160" : "#8A8A8A"
                        }
                        Rectangle {
                            visible: search.tab === modelData.tab
                            anchors.top: tabLabel.bottom
                            anchors.topMargin: 6 * Rpx.unit
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 40 * Rpx.unit
                            height: 5 * Rpx.unit
                            radius: height / 2
                            color: "#07C160"
                        }
                        TapHandler {
                            onTapped: search.pickTab(modelData.tab)
                        }
                    }
                }
            }
            ListView {
                id: results
                objectName: "melodeckSearchResults"
                width: parent.width
                height: parent.height - tabBar.height
                clip: true
                model: search.rows
                delegate: Loader {
                    width: results.width
                    property var row: modelData
                    property int rowIndex: index
                    sourceComponent: search.tab === 0 ? songRow : otherRow
                }
            }
        }
    }

    Component {
        id: songRow
        MelodeckSongTile {
            objectName: "melodeckSearchRow." + rowIndex
            song: row
            showCover: true
            currentId: player.songId
            onTapped: search.activate(rowIndex)
        }
    }
    Component {
        id: otherRow
        Rectangle {
            objectName: "melodeckSearchRow." + rowIndex
            height: 128 * Rpx.unit
            color: rowArea.pressed ? "#F2F2F2" : "#FFFFFF"
            MouseArea {
                id: rowArea
                anchors.fill: parent
                onClicked: search.activate(rowIndex)
            }
            MelodeckCover {
                id: rowCover
                x: 32 * Rpx.unit
                anchors.verticalCenter: parent.verticalCenter
                link: row.cover
                size: 88
                radius: search.tab === 1 ? 12 : 10
                round: search.tab === 1
            }
            Column {
                anchors.left: rowCover.right
                anchors.leftMargin: 22 * Rpx.unit
                anchors.right: parent.right
                anchors.rightMargin: 64 * Rpx.unit
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6 * Rpx.unit
                PlainText {
                    width: parent.width
                    wrapMode: Text.Wrap
                    maximumLineCount: search.tab === 1 ? 1 : 2
                    elide: Text.ElideRight
                    text: row.name
                    font.pixelSize: 30 * Rpx.unit
                    color: "#1A1A1A"
                }
                PlainText {
                    visible: (row.subtitle || "").length > 0
                    width: parent.width
                    text: row.subtitle || ""
                    font.pixelSize: 24 * Rpx.unit
                    color: "#8A8A8A"
                }
            }
            Image {
                visible: search.tab === 1
                anchors.right: parent.right
                anchors.rightMargin: 32 * Rpx.unit
                anchors.verticalCenter: parent.verticalCenter
                width: 28 * Rpx.unit
                height: width
                sourceSize: Qt.size(width * 2, height * 2)
                source: "qrc:/assets/icons/chevron-right.svg"
            }
        }
    }
}
