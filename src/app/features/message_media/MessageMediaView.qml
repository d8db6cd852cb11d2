import QtQuick
import Tessaro

// The content of a message that is not text: the view that media.view names.
// Taps on the content come out as `tapped` (voice plays by itself; the
// unsupported card takes none).
Item {
    id: host
    objectName: "messageMedia"
    property var media: ({})
    // Off for rows that are not media: nothing is made.
    property bool active: true
    property bool mine: false
    // The widest the content may be (the message body's room).
    property real maxWidth: 500
    // The width that the picture boxes are measured against.
    property real layoutWidth: 750 * Rpx.unit
    signal tapped()

    readonly property var values: media ? media : ({})
    readonly property string view: values.view ? values.view : "unsupported"

    width: loader.item ? loader.item.width : 0
    height: loader.item ? loader.item.height : 0

    Component { id: imageView; ImageBubble { media: host.values; layoutWidth: host.layoutWidth; onTapped: host.tapped() } }
    Component { id: stickerView; StickerBubble { media: host.values; onTapped: host.tapped() } }
    Component { id: videoView; VideoBubble { media: host.values; layoutWidth: host.layoutWidth; onTapped: host.tapped() } }
    Component { id: voiceView; VoiceBubble { media: host.values; mine: host.mine } }
    Component { id: fileView; FileBubble { media: host.values; onTapped: host.tapped() } }
    Component { id: locationView; LocationBubble { media: host.values; maxWidth: host.maxWidth; onTapped: host.tapped() } }
    Component { id: contactView; ContactBubble { media: host.values; onTapped: host.tapped() } }
    Component { id: callView; CallBubble { media: host.values; mine: host.mine; maxWidth: host.maxWidth; onTapped: host.tapped() } }
    // A music card plays in the window's player and opens the player page.
    Component {
        id: musicView
        MusicCardBubble {
            media: host.values
            onTapped: cardAction.play(host.values.card)
            MelodeckCardAction { id: cardAction }
        }
    }
    Component { id: newsView; NewsCardBubble { media: host.values; onTapped: host.tapped() } }
    Component { id: unsupportedView; UnsupportedBubble { media: host.values; mine: host.mine; maxWidth: host.maxWidth } }

    Loader {
        id: loader
        active: host.active
        sourceComponent: {
            switch (host.view) {
            case "image": return imageView
            case "sticker": return stickerView
            case "video": return videoView
            case "voice": return voiceView
            case "file": return fileView
            case "location": return locationView
            case "contact": return contactView
            case "call": return callView
            case "music": return musicView
            case "news": return newsView
            default: return unsupportedView
            }
        }
    }
}
