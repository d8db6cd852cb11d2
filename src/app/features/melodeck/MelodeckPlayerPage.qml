import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// The now-playing page ("/melodeck/player"): the blurred cover behind, the
// spinning cover and the lyric on two tabs, the song line with the line sung
// now, the seek bar and the transport with the play mode and the queue.
Rectangle {
    id: page
    objectName: "melodeckPlayerPage"

    property alias model: player
    property real dragValue: -1

    color: "#000000"

    MelodeckPlayerPageModel {
        id: player
    }

    // Background
    Rectangle {
        anchors.fill: parent
        visible: player.hasSong
        gradient: Gradient {
            GradientStop { position: 0.0; color: "#1F4633" }
            GradientStop { position: 1.0; color: "#0B120E" }
        }
    }
    MelodeckBlurredCover {
        id: blurred
        objectName: "melodeckPlayerBackground"
        anchors.fill: parent
        visible: player.hasSong
        source: player.cover
    }
    Rectangle {
        anchors.fill: parent
        visible: player.hasSong && blurred.ready
        gradient: Gradient {
            GradientStop { position: 0.0; color: "#66000000" }
            GradientStop { position: 1.0; color: "#99000000" }
        }
    }

    PlainText {
        objectName: "melodeckPlayerEmpty"
        visible: !player.hasSong
        anchors.centerIn: parent
        text: player.revision, player.tr("melodeck.emptyHint")
        font.pixelSize: 28 * Rpx.unit
        color: "#B3FFFFFF"
    }

    // Top bar
    Item {
        id: topBar
        width: parent.width
        height: Rpx.customBarHeight + Rpx.statusBarHeight
        OverlayKeepOut { anchors.fill: parent }
        MelodeckIconButton {
            objectName: "melodeckPlayerBack"
            anchors.left: parent.left
            anchors.leftMargin: 12 * Rpx.unit
            anchors.bottom: parent.bottom
            iconSource: "qrc:/assets/icons/melodeck-chevron-down-white.svg"
            tip: player.revision, player.tr("common.back")
            onClicked: Router.pop()
        }
        Row {
            visible: player.hasSong
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            height: Rpx.customBarHeight
            spacing: 56 * Rpx.unit
            Repeater {
                model: ["melodeck.playerTabSong", "melodeck.playerTabLyric"]
                Item {
                    objectName: "melodeckPlayerTab." + index
                    width: label.implicitWidth
                    // The bar's height, not the row's: a page being destroyed
                    // takes the row from its tabs before the tabs go.
                    height: Rpx.customBarHeight
                    Text {
                        id: label
                        anchors.centerIn: parent
                        text: player.revision, player.tr(modelData)
                        font.pixelSize: 32 * Rpx.unit
                        font.weight: pager.currentIndex === index ? Font.DemiBold : Font.Normal
                        color: pager.currentIndex === index ? "#FFFFFF" : "#99FFFFFF"
                    }
                    Rectangle {
                        visible: pager.currentIndex === index
                        anchors.top: label.bottom
                        anchors.topMargin: 6 * Rpx.unit
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 40 * Rpx.unit
                        height: 5 * Rpx.unit
                        radius: height / 2
                        color: "#FFFFFF"
                    }
                    TapHandler {
                        onTapped: if (pager.currentIndex !== index) pager.currentIndex = index
                    }
                }
            }
        }
        MelodeckIconButton {
            id: shareButton
            objectName: "melodeckPlayerShare"
            visible: player.hasSong
            anchors.right: parent.right
            anchors.rightMargin: 12 * Rpx.unit
            anchors.bottom: parent.bottom
            iconSource: "qrc:/assets/icons/melodeck-share-white.svg"
            tip: player.revision, player.tr("melodeck.share")
            onClicked: player.share(shareButton)
        }
    }

    SwipeView {
        id: pager
        objectName: "melodeckPlayerPager"
        visible: player.hasSong
        anchors.top: topBar.bottom
        anchors.bottom: songLine.visible ? songLine.top : actions.top
        width: parent.width
        clip: true
        Item {
            MelodeckSpinningCover {
                anchors.centerIn: parent
                scale: Math.min(1, parent.width / width, parent.height / height)
                link: player.cover
                playing: player.playing
            }
        }
        Item {
            BusyIndicator {
                anchors.centerIn: parent
                visible: player.lyricStatus === "loading" && player.lyricEmpty
                running: visible
            }
            PlainText {
                anchors.centerIn: parent
                visible: player.lyricStatus === "failed"
                text: player.revision, player.tr("melodeck.noLyric")
                font.pixelSize: 30 * Rpx.unit
                color: "#8AFFFFFF"
            }
            MelodeckLyricView {
                objectName: "melodeckLyricView"
                anchors.fill: parent
                anchors.leftMargin: 50 * Rpx.unit
                anchors.rightMargin: 50 * Rpx.unit
                visible: player.lyricStatus !== "failed"
                lines: player.lyricLines
                plainText: player.lyricPlain
                current: player.lyricIndex
                onLineTapped: line => player.seekToLine(line)
            }
        }
    }

    // Song line
    Column {
        id: songLine
        visible: player.hasSong && pager.currentIndex === 0
        anchors.bottom: actions.top
        anchors.bottomMargin: 12 * Rpx.unit
        x: 48 * Rpx.unit
        width: parent.width - 96 * Rpx.unit
        spacing: 10 * Rpx.unit
        PlainText {
            objectName: "melodeckPlayerName"
            width: parent.width
            elide: Text.ElideRight
            wrapMode: Text.NoWrap
            maximumLineCount: 1
            text: player.name
            font.pixelSize: 40 * Rpx.unit
            font.weight: Font.DemiBold
            color: "#FFFFFF"
        }
        PlainText {
            width: parent.width
            elide: Text.ElideRight
            wrapMode: Text.NoWrap
            maximumLineCount: 1
            text: player.subtitle
            font.pixelSize: 26 * Rpx.unit
            color: "#B3FFFFFF"
        }
        PlainText {
            objectName: "melodeckPlayerLyricLine"
            width: parent.width
            elide: Text.ElideRight
            wrapMode: Text.NoWrap
            maximumLineCount: 1
            text: player.lyricLine
            font.pixelSize: 28 * Rpx.unit
            color: "#FFFFFF"
        }
    }

    // Actions row
    Row {
        id: actions
        visible: player.hasSong
        anchors.bottom: seekBar.top
        width: parent.width
        height: 96 * Rpx.unit
        Item {
            width: parent.width / 2
            height: parent.height
            MelodeckDownloadButton {
                objectName: "melodeckPlayerDownload"
                anchors.centerIn: parent
                status: player.downloadStatus
                progress: player.downloadProgress
                tip: player.revision, player.tr(player.downloadStatus === "done" ? "melodeck.downloaded" : "melodeck.download")
                onClicked: player.download()
            }
        }
        Item {
            width: parent.width / 2
            height: parent.height
            MelodeckIconButton {
                objectName: "melodeckPlayerMore"
                anchors.centerIn: parent
                iconSource: "qrc:/assets/icons/melodeck-more-white.svg"
                tip: player.revision, player.tr("melodeck.more")
                onClicked: moreSheet.open()
            }
        }
    }

    // Seek bar
    Item {
        id: seekBar
        visible: player.hasSong
        anchors.bottom: controls.top
        x: 40 * Rpx.unit
        width: parent.width - 80 * Rpx.unit
        height: 96 * Rpx.unit
        readonly property real maximum: player.durationMs > 0 ? player.durationMs : 1
        // A stream's length may come late: until then the time still runs.
        readonly property real value: Math.max(0, page.dragValue >= 0 ? Math.min(maximum, page.dragValue)
                                                  : player.durationMs > 0 ? Math.min(player.durationMs, player.positionMs)
                                                                          : player.positionMs)
        Slider {
            id: slider
            objectName: "melodeckSeekSlider"
            width: parent.width
            height: 48 * Rpx.unit
            from: 0
            to: seekBar.maximum
            // Without a length there is nothing to mark on the bar.
            value: player.durationMs > 0 || page.dragValue >= 0 ? seekBar.value : 0
            live: true
            onMoved: page.dragValue = value
            onPressedChanged: {
                if (!pressed && page.dragValue >= 0) {
                    const target = Math.round(page.dragValue)
                    page.dragValue = -1
                    player.seek(target)
                }
            }
            background: Rectangle {
                x: slider.leftPadding
                y: slider.topPadding + slider.availableHeight / 2 - height / 2
                width: slider.availableWidth
                height: 4 * Rpx.unit
                radius: height / 2
                color: "#33FFFFFF"
                Rectangle {
                    width: slider.visualPosition * parent.width
                    height: parent.height
                    radius: height / 2
                    color: "#07C160"
                }
            }
            handle: Rectangle {
                x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
                y: slider.topPadding + slider.availableHeight / 2 - height / 2
                width: 18 * Rpx.unit
                height: width
                radius: width / 2
                color: "#FFFFFF"
            }
        }
        Text {
            objectName: "melodeckPlayerElapsed"
            anchors.left: parent.left
            anchors.top: slider.bottom
            text: player.formatTime(seekBar.value)
            font.pixelSize: 22 * Rpx.unit
            color: "#B3FFFFFF"
        }
        Text {
            anchors.right: parent.right
            anchors.top: slider.bottom
            text: player.formatTime(player.durationMs)
            font.pixelSize: 22 * Rpx.unit
            color: "#B3FFFFFF"
        }
    }

    // Controls
    Row {
        id: controls
        visible: player.hasSong
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 48 * Rpx.unit
        width: parent.width
        height: 140 * Rpx.unit
        Repeater {
            model: 5
            Item {
                width: controls.width / 5
                height: controls.height
                MelodeckIconButton {
                    objectName: "melodeckPlayerControl." + index
                    anchors.centerIn: parent
                    iconSize: [48, 66, 76, 66, 48][index]
                    iconSource: {
                        const modes = ["repeat", "repeat-one", "shuffle"]
                        const names = [modes[player.mode], "previous", player.playing ? "pause" : "play", "next", "queue"]
                        return "qrc:/assets/icons/melodeck-" + names[index] + "-white.svg"
                    }
                    tip: {
                        const modes = ["melodeck.modeOrder", "melodeck.modeSingle", "melodeck.modeShuffle"]
                        const keys = [modes[player.mode], "melodeck.previous", player.playing ? "melodeck.pause" : "melodeck.play", "melodeck.next", "melodeck.playlistTitle"]
                        return player.revision, player.tr(keys[index])
                    }
                    background: Rectangle {
                        radius: width / 2
                        color: index === 2 ? "#07C160" : (parent.hovered ? "#22FFFFFF" : "transparent")
                    }
                    onClicked: {
                        switch (index) {
                        case 0: player.cycleMode(); break
                        case 1: player.previous(); break
                        case 2: player.toggle(); break
                        case 3: player.next(); break
                        case 4: queueSheet.open(); break
                        }
                    }
                }
            }
        }
    }

    // Queue sheet
    Popup {
        id: queueSheet
        objectName: "melodeckQueueSheet"
        parent: page
        width: page.width
        height: Math.min(page.height * 0.7, queueTitle.height + queueList.contentHeight + 60 * Rpx.unit)
        y: page.height - height
        modal: true
        padding: 0
        background: Rectangle {
            color: "#FFFFFF"
            radius: 24 * Rpx.unit
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: parent.radius; color: parent.color }
        }
        Column {
            anchors.fill: parent
            Text {
                id: queueTitle
                width: parent.width
                height: 96 * Rpx.unit
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                text: player.revision, player.tr("melodeck.playlistTitle")
                font.pixelSize: 32 * Rpx.unit
                font.weight: Font.DemiBold
                color: "#1A1A1A"
            }
            ListView {
                id: queueList
                width: parent.width
                height: queueSheet.height - queueTitle.height
                clip: true
                model: player.queue
                delegate: Rectangle {
                    objectName: "melodeckQueueRow." + index
                    width: queueList.width
                    height: 100 * Rpx.unit
                    color: rowArea.pressed ? "#F2F2F2" : "#FFFFFF"
                    Image {
                        id: rowIcon
                        x: 32 * Rpx.unit
                        anchors.verticalCenter: parent.verticalCenter
                        width: 36 * Rpx.unit
                        height: width
                        sourceSize: Qt.size(width * 2, height * 2)
                        source: index === player.index ? "qrc:/assets/icons/melodeck-equalizer-green.svg"
                                                       : "qrc:/assets/icons/melodeck-note-grey.svg"
                    }
                    Row {
                        anchors.left: rowIcon.right
                        anchors.leftMargin: 20 * Rpx.unit
                        anchors.right: parent.right
                        anchors.rightMargin: 32 * Rpx.unit
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 16 * Rpx.unit
                        PlainText {
                            width: Math.min(implicitWidth, parent.width * 0.6)
                            elide: Text.ElideRight
                            wrapMode: Text.NoWrap
                            maximumLineCount: 1
                            text: modelData.name
                            font.pixelSize: 28 * Rpx.unit
                            color: index === player.index ? "#07C160" : "#1A1A1A"
                        }
                        PlainText {
                            anchors.baseline: parent.children[0].baseline
                            width: parent.width * 0.4 - parent.spacing
                            elide: Text.ElideRight
                            wrapMode: Text.NoWrap
                            maximumLineCount: 1
                            text: modelData.singer
                            font.pixelSize: 22 * Rpx.unit
                            color: "#8A8A8A"
                        }
                    }
                    MouseArea {
                        id: rowArea
                        anchors.fill: parent
                        onClicked: {
                            queueSheet.close()
                            player.playQueueAt(index)
                        }
                    }
                }
            }
        }
    }

    // More sheet
    Popup {
        id: moreSheet
        objectName: "melodeckMoreSheet"
        parent: page
        width: page.width
        height: 220 * Rpx.unit
        y: page.height - height
        modal: true
        padding: 0
        background: Rectangle {
            color: "#FFFFFF"
            radius: 24 * Rpx.unit
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: parent.radius; color: parent.color }
        }
        Row {
            anchors.fill: parent
            Repeater {
                model: [
                    { icon: "person", key: "melodeck.viewSinger", enabled: player.singerId > 0 },
                    { icon: "album", key: "melodeck.viewAlbum", enabled: player.albumId > 0 },
                    { icon: "copy", key: "melodeck.copyLyric", enabled: true }
                ]
                Item {
                    objectName: "melodeckMoreItem." + index
                    width: moreSheet.width / 3
                    height: moreSheet.height
                    Column {
                        anchors.centerIn: parent
                        spacing: 14 * Rpx.unit
                        Image {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 52 * Rpx.unit
                            height: width
                            sourceSize: Qt.size(width * 2, height * 2)
                            source: "qrc:/assets/icons/melodeck-" + modelData.icon + (modelData.enabled ? "-dark" : "-grey") + ".svg"
                            opacity: modelData.enabled ? 1 : 0.6
                        }
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: player.revision, player.tr(modelData.key)
                            font.pixelSize: 26 * Rpx.unit
                            color: modelData.enabled ? "#1A1A1A" : "#B2B2B2"
                        }
                    }
                    TapHandler {
                        enabled: modelData.enabled
                        onTapped: {
                            moreSheet.close()
                            player.more(index)
                        }
                    }
                }
            }
        }
    }
}
