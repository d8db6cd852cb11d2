import QtQuick
import Tessaro

// "/melodeck/sheet?id=": one sheet of the music service with its songs.
MelodeckDetailPage {
    property var sheetId: 0
    objectName: "melodeckSheetPage"
    kind: "sheet"
    itemId: sheetId
}
