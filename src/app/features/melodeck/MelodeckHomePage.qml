import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// The music home page ("/melodeck/index"): search pill, banners, daily and
// hot songs, song sheets and singers, each with its placeholder while it
// loads; the failed view with retry when there is nothing at all.
MelodeckScaffold {
    id: page
    objectName: "melodeckHomePage"

    property alias model: home
    title: home.revision, home.tr("melodeck.title")

    MelodeckHomeModel {
        id: home
    }
    MelodeckPlayerModel {
        id: player
    }

    actions: MelodeckIconButton {
        objectName: "melodeckDownloadsAction"
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        iconSource: "qrc:/assets/icons/melodeck-download-dark.svg"
        tip: home.revision, home.tr("melodeck.downloadsTitle")
        onClicked: home.open("/melodeck/downloads")
    }

    Column {
        objectName: "melodeckHomeFailed"
        visible: home.failed
        anchors.centerIn: parent
        spacing: 28 * Rpx.unit
        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 120 * Rpx.unit
            height: width
            sourceSize: Qt.size(width * 2, height * 2)
            source: "qrc:/assets/icons/melodeck-cloud-off-grey.svg"
        }
        PlainText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: home.revision, home.tr("melodeck.emptyHint")
            font.pixelSize: 28 * Rpx.unit
            color: "#8A8A8A"
        }
        Button {
            objectName: "melodeckHomeRetry"
            anchors.horizontalCenter: parent.horizontalCenter
            text: home.revision, home.tr("common.retry")
            onClicked: home.refresh()
            background: Rectangle {
                implicitWidth: 200 * Rpx.unit
                implicitHeight: 72 * Rpx.unit
                radius: height / 2
                color: "transparent"
                border.color: "#07C160"
            }
            contentItem: Text {
                text: parent.text
                color: "#07C160"
                font.pixelSize: 28 * Rpx.unit
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
    }

    Flickable {
        id: list
        objectName: "melodeckHomeList"
        visible: !home.failed
        anchors.fill: parent
        contentHeight: content.height
        boundsBehavior: Flickable.DragOverBounds
        onDragEnded: if (contentY < -120 * Rpx.unit) home.refresh()

        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            y: -height - 8
            visible: home.refreshing || list.contentY < -40 * Rpx.unit
            running: visible
            width: 56 * Rpx.unit
            height: width
        }

        Column {
            id: content
            width: list.width

            // Search pill
            Item {
                width: parent.width
                height: 112 * Rpx.unit
                Rectangle {
                    objectName: "melodeckSearchPill"
                    anchors.centerIn: parent
                    width: parent.width - 48 * Rpx.unit
                    height: 72 * Rpx.unit
                    radius: height / 2
                    color: "#F2F2F2"
                    Row {
                        anchors.centerIn: parent
                        spacing: 12 * Rpx.unit
                        Image {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 32 * Rpx.unit
                            height: width
                            sourceSize: Qt.size(width * 2, height * 2)
                            source: "qrc:/assets/icons/search-grey.svg"
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: home.revision, home.tr("melodeck.searchHint")
                            font.pixelSize: 28 * Rpx.unit
                            color: "#8A8A8A"
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: home.open("/melodeck/search")
                    }
                }
            }

            // Banners
            Item {
                objectName: "melodeckHomeBanners"
                visible: home.looks.banners === "content"
                width: parent.width
                height: visible ? 300 * Rpx.unit + (home.banners.length > 1 ? 40 * Rpx.unit : 0) : 0
                ListView {
                    id: banners
                    width: parent.width
                    height: 300 * Rpx.unit
                    orientation: ListView.Horizontal
                    snapMode: ListView.SnapOneItem
                    highlightRangeMode: ListView.StrictlyEnforceRange
                    clip: true
                    model: home.banners
                    delegate: Item {
                        width: banners.width
                        height: banners.height
                        Item {
                            anchors.fill: parent
                            anchors.leftMargin: 24 * Rpx.unit
                            anchors.rightMargin: 24 * Rpx.unit
                            anchors.topMargin: 12 * Rpx.unit
                            anchors.bottomMargin: 12 * Rpx.unit
                            MelodeckCover {
                                link: modelData.image
                                radius: 18
                            }
                            Rectangle {
                                visible: modelData.title.length > 0
                                anchors.bottom: parent.bottom
                                width: parent.width
                                height: parent.height * 0.45
                                radius: 18 * Rpx.unit
                                gradient: Gradient {
                                    GradientStop { position: 0.0; color: "#00000000" }
                                    GradientStop { position: 1.0; color: "#99000000" }
                                }
                                PlainText {
                                    anchors.left: parent.left
                                    anchors.right: parent.right
                                    anchors.bottom: parent.bottom
                                    anchors.margins: 24 * Rpx.unit
                                    elide: Text.ElideRight
                                    wrapMode: Text.NoWrap
                                    maximumLineCount: 1
                                    text: modelData.title
                                    color: "#FFFFFF"
                                    font.pixelSize: 30 * Rpx.unit
                                    font.weight: Font.DemiBold
                                }
                            }
                            MouseArea {
                                anchors.fill: parent
                                onClicked: home.openBanner(index)
                            }
                        }
                    }
                }
                Row {
                    visible: home.banners.length > 1
                    anchors.top: banners.bottom
                    anchors.topMargin: 16 * Rpx.unit
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 10 * Rpx.unit
                    Repeater {
                        model: home.banners.length
                        Rectangle {
                            // The dots outlive the banners for a moment when the page goes.
                            readonly property bool selected: banners !== null && index === banners.currentIndex
                            width: (selected ? 26 : 12) * Rpx.unit
                            height: 8 * Rpx.unit
                            radius: height / 2
                            color: selected ? "#07C160" : "#DDDDDD"
                            Behavior on width { NumberAnimation { duration: 200 } }
                        }
                    }
                }
            }
            MelodeckHomeSkeleton {
                objectName: "melodeckHomeSkeleton.banners"
                section: "banners"
                visible: home.looks.banners === "skeleton"
            }

            // Daily and hot songs
            Repeater {
                model: ["daily", "hot"]
                Column {
                    id: songSection
                    readonly property string section: modelData
                    readonly property var songs: section === "daily" ? home.daily : home.hot
                    width: content.width
                    Column {
                        objectName: "melodeckHome." + songSection.section
                        visible: home.looks[songSection.section] === "content"
                        width: parent.width
                        MelodeckSectionHeader {
                            title: songSection.section === "daily" ? home.dailyTitle
                                                                   : (home.revision, home.tr("melodeck.hotTitle"))
                            action: home.revision, home.tr("melodeck.playAll")
                            onActivated: home.play(songSection.section, 0)
                        }
                        Repeater {
                            model: songSection.songs
                            MelodeckSongTile {
                                objectName: "melodeckHomeTile." + songSection.section + "." + modelData.index
                                width: content.width
                                song: modelData
                                index: modelData.index
                                currentId: player.songId
                                onTapped: home.play(songSection.section, modelData.index - 1)
                            }
                        }
                        MelodeckGap {}
                    }
                    MelodeckHomeSkeleton {
                        objectName: "melodeckHomeSkeleton." + songSection.section
                        section: songSection.section
                        visible: home.looks[songSection.section] === "skeleton"
                    }
                }
            }

            // Song sheets
            Column {
                objectName: "melodeckHome.sheets"
                visible: home.looks.sheets === "content"
                width: parent.width
                MelodeckSectionHeader {
                    title: home.revision, home.tr("melodeck.sheetsTitle")
                }
                ListView {
                    width: parent.width
                    height: 296 * Rpx.unit
                    orientation: ListView.Horizontal
                    leftMargin: 24 * Rpx.unit
                    rightMargin: 24 * Rpx.unit
                    spacing: 24 * Rpx.unit
                    clip: true
                    model: home.sheets
                    delegate: Column {
                        objectName: "melodeckHomeSheet." + index
                        width: 216 * Rpx.unit
                        spacing: 12 * Rpx.unit
                        MelodeckCover {
                            link: modelData.cover
                            size: 216
                            radius: 16
                            shadow: true
                        }
                        PlainText {
                            width: parent.width
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            text: modelData.name
                            font.pixelSize: 24 * Rpx.unit
                            color: "#1A1A1A"
                        }
                        TapHandler {
                            onTapped: home.openSheet(index)
                        }
                    }
                }
                MelodeckGap {}
            }
            MelodeckHomeSkeleton {
                objectName: "melodeckHomeSkeleton.sheets"
                section: "sheets"
                visible: home.looks.sheets === "skeleton"
            }

            // Singers
            Column {
                objectName: "melodeckHome.singers"
                visible: home.looks.singers === "content"
                width: parent.width
                MelodeckSectionHeader {
                    title: home.revision, home.tr("melodeck.singersTitle")
                }
                ListView {
                    width: parent.width
                    height: 226 * Rpx.unit
                    orientation: ListView.Horizontal
                    leftMargin: 24 * Rpx.unit
                    rightMargin: 24 * Rpx.unit
                    spacing: 12 * Rpx.unit
                    clip: true
                    model: home.singers
                    delegate: Column {
                        objectName: "melodeckHomeSinger." + index
                        width: 176 * Rpx.unit
                        spacing: 12 * Rpx.unit
                        MelodeckCover {
                            anchors.horizontalCenter: parent.horizontalCenter
                            link: modelData.cover
                            size: 156
                            radius: 12
                            round: true
                        }
                        PlainText {
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            elide: Text.ElideRight
                            wrapMode: Text.NoWrap
                            maximumLineCount: 1
                            text: modelData.name
                            font.pixelSize: 24 * Rpx.unit
                            color: "#1A1A1A"
                        }
                        TapHandler {
                            onTapped: home.openSinger(index)
                        }
                    }
                }
            }
            MelodeckHomeSkeleton {
                objectName: "melodeckHomeSkeleton.singers"
                section: "singers"
                visible: home.looks.singers === "skeleton"
            }
            Item {
                width: 1
                height: 32 * Rpx.unit
            }
        }
    }
}
