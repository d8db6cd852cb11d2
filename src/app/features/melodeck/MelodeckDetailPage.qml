import QtQuick
import Tessaro

// The common page of a song sheet, a singer or an album: the header and the
// songs once there is something to show, the retry view when nothing came,
// the skeleton meanwhile.
MelodeckScaffold {
    id: page

    property string kind
    property var itemId: 0
    property alias model: detail

    title: ""

    MelodeckDetailModel {
        id: detail
        kind: page.kind
        itemId: page.itemId
    }
    MelodeckPlayerModel {
        id: player
    }

    MelodeckDetailSkeleton {
        anchors.fill: parent
        visible: detail.phase === "skeleton"
        rows: page.kind === "singer" ? 4 : 6
    }
    RetryView {
        objectName: "melodeckDetailRetry"
        anchors.fill: parent
        visible: detail.phase === "failed"
        message: detail.revision, detail.tr("common.loadFailed")
        label: detail.revision, detail.tr("common.retry")
        onRetry: detail.retry()
    }
    Flickable {
        objectName: "melodeckDetailList"
        visible: detail.phase === "content"
        anchors.fill: parent
        contentHeight: column.height + 30 * Rpx.unit
        Column {
            id: column
            width: parent.width
            MelodeckDetailHeader {
                objectName: "melodeckDetailHeader"
                width: parent.width
                cover: detail.cover
                title: detail.title
                subtitle: detail.subtitle
                meta: detail.meta
                roundCover: detail.roundCover
                background: detail.background
                playAllLabel: detail.playAllLabel
                extraLabel: detail.singerButton
                onPlayAll: detail.play(0)
                onExtra: detail.openSinger()
            }
            Column {
                visible: detail.albums.length > 0
                width: parent.width
                MelodeckSectionHeader {
                    title: detail.revision, detail.tr("melodeck.albumTitle")
                }
                ListView {
                    width: parent.width
                    height: 250 * Rpx.unit
                    orientation: ListView.Horizontal
                    leftMargin: 24 * Rpx.unit
                    spacing: 24 * Rpx.unit
                    clip: true
                    model: detail.albums
                    delegate: Column {
                        objectName: "melodeckDetailAlbum." + index
                        width: 180 * Rpx.unit
                        spacing: 10 * Rpx.unit
                        MelodeckCover {
                            link: modelData.cover
                            size: 180
                            radius: 14
                        }
                        PlainText {
                            width: parent.width
                            elide: Text.ElideRight
                            wrapMode: Text.NoWrap
                            maximumLineCount: 1
                            text: modelData.name
                            font.pixelSize: 24 * Rpx.unit
                            color: "#1A1A1A"
                        }
                        TapHandler {
                            onTapped: detail.openAlbum(index)
                        }
                    }
                }
            }
            MelodeckSectionHeader {
                visible: page.kind === "singer" && detail.songs.length > 0
                title: detail.revision, detail.tr("melodeck.hotTitle")
            }
            Repeater {
                model: detail.songs
                MelodeckSongTile {
                    objectName: "melodeckDetailTile." + modelData.index
                    width: column.width
                    song: modelData
                    index: modelData.index
                    currentId: player.songId
                    onTapped: detail.play(modelData.index - 1)
                }
            }
        }
    }
}
