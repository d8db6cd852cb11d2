import QtQuick
import Tessaro

// The conversation's background under its messages: a picture of the user's
// own or from the network covering the area, with the optional white veil.
// A picture that fails leaves the page's colour.
Item {
    id: backdrop
    property string address
    property bool veil: false

    MediaPicture {
        id: picture
        objectName: "chatBackground"
        anchors.fill: parent
        visible: backdrop.address !== ""
        source: backdrop.address
        allowLocal: true
        fit: 3
    }
    Rectangle {
        objectName: "chatBackgroundVeil"
        anchors.fill: parent
        visible: picture.visible && backdrop.veil && picture.status === MediaPicture.Ready
        color: "#66FFFFFF"
    }
}
