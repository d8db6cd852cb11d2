import QtQuick
import Tessaro

// The page's header: the group's name, the call's state, and in red when
// nobody can hear the user, the microphone warning. Sizes in design units
// (`unit` pixels each).
Column {
    id: header

    property GroupCallPageModel page
    property string title
    property real unit: 1
    property real nameSize: 20
    property real subtitleSize: 13
    property real warningSize: 12

    spacing: 6 * unit

    Text {
        objectName: "groupCallTitle"
        width: parent.width - 48 * header.unit
        x: 24 * header.unit
        horizontalAlignment: Text.AlignHCenter
        text: header.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        color: "white"
        font.pixelSize: header.nameSize * header.unit
        font.weight: Font.DemiBold
    }
    Text {
        objectName: "groupCallSubtitle"
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: header.page ? header.page.subtitle : ""
        textFormat: Text.PlainText
        color: "#B3FFFFFF"
        font.pixelSize: header.subtitleSize * header.unit
    }
    Row {
        objectName: "groupCallMicWarning"
        visible: header.page ? header.page.micWarning : false
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 4 * header.unit
        CallIcon {
            anchors.verticalCenter: parent.verticalCenter
            width: header.warningSize * 1.2 * header.unit
            height: width
            name: "mic-off"
            color: "#FA5151"
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: header.page ? header.page.micWarningText : ""
            textFormat: Text.PlainText
            color: "#FA5151"
            font.pixelSize: header.warningSize * header.unit
        }
    }
}
