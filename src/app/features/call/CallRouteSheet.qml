import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// The route sheet: the hint card, the public STUN list, the site's list
// with its notes and warnings, and the copy and close buttons.
Column {
    id: sheetRoot
    objectName: "callRouteSheet"
    property var sheet
    property CallRouteSheetModel content

    width: parent ? parent.width : 0
    topPadding: 16
    bottomPadding: 8
    spacing: 10

    Text {
        x: 20
        width: parent.width - 40
        text: sheetRoot.content ? sheetRoot.content.title : ""
        textFormat: Text.PlainText
        color: "#1F1F1F"
        font.pixelSize: 17
        font.weight: Font.DemiBold
    }
    Rectangle {
        objectName: "callRouteHint"
        x: 20
        width: parent.width - 40
        height: hintText.implicitHeight + 20
        radius: 8
        color: sheetRoot.content ? Qt.rgba(sheetRoot.content.hintColor.r, sheetRoot.content.hintColor.g,
                                           sheetRoot.content.hintColor.b, 0.08) : "transparent"
        Text {
            id: hintText
            x: 12
            y: 10
            width: parent.width - 24
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: sheetRoot.content ? sheetRoot.content.hint : ""
            color: sheetRoot.content ? sheetRoot.content.hintColor : "black"
            font.pixelSize: 13
        }
    }

    component SectionTitle: Text {
        x: 20
        width: sheetRoot.width - 40
        topPadding: 6
        textFormat: Text.PlainText
        color: "#666666"
        font.pixelSize: 13
        font.weight: Font.DemiBold
    }
    component Line: Text {
        x: 28
        width: sheetRoot.width - 48
        textFormat: Text.PlainText
        wrapMode: Text.WrapAnywhere
        color: "#1F1F1F"
        font.family: "monospace"
        font.pixelSize: 13
    }
    component Note: Text {
        x: 20
        width: sheetRoot.width - 40
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: "#999999"
        font.pixelSize: 12
    }

    SectionTitle { text: sheetRoot.content ? sheetRoot.content.publicTitle : "" }
    Repeater {
        model: sheetRoot.content ? sheetRoot.content.publicLines : []
        Line { text: modelData }
    }
    SectionTitle { text: sheetRoot.content ? sheetRoot.content.siteTitle : "" }
    Note {
        objectName: "callRouteFallback"
        visible: text.length > 0
        text: sheetRoot.content ? sheetRoot.content.fallbackNote : ""
    }
    Repeater {
        model: sheetRoot.content ? sheetRoot.content.siteLines : []
        Line { objectName: "callRouteSiteLine"; text: modelData }
    }
    Note {
        objectName: "callRouteAuth"
        text: sheetRoot.content ? sheetRoot.content.authNote : ""
    }
    Repeater {
        model: sheetRoot.content ? sheetRoot.content.warnings : []
        Note { objectName: "callRouteWarning"; text: modelData; color: "#F37B1D" }
    }
    Rectangle { width: parent.width; height: 1; color: "#EEEEEE" }
    Row {
        anchors.right: parent.right
        anchors.rightMargin: 12
        spacing: 4
        Button {
            objectName: "callRouteCopy"
            flat: true
            text: sheetRoot.content ? sheetRoot.content.copyLabel : ""
            onClicked: sheetRoot.content.copy()
        }
        Button {
            objectName: "callRouteClose"
            flat: true
            text: sheetRoot.content ? sheetRoot.content.closeLabel : ""
            onClicked: sheetRoot.sheet.closeEmpty()
        }
    }
}
