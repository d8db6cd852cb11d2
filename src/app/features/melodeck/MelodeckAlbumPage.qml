import QtQuick
import Tessaro

// "/melodeck/album?id=": one album of the music service with its songs.
MelodeckDetailPage {
    property var albumId: 0
    objectName: "melodeckAlbumPage"
    kind: "album"
    itemId: albumId
}
