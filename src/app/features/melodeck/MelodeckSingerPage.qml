import QtQuick
import Tessaro

// "/melodeck/singer?id=": one singer of the music service with its songs.
MelodeckDetailPage {
    property var singerId: 0
    objectName: "melodeckSingerPage"
    kind: "singer"
    itemId: singerId
}
