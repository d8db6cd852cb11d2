import QtQuick

// The whole box around the text field is the field to the pointer: a press
// on its padding (below a short text, beside the toolbar) puts the caret
// at the end of the text, as a press past the last line would. Declared
// first in the box, so the field and the buttons above it take their own
// presses.
MouseArea {
    required property Item field

    anchors.fill: parent
    cursorShape: Qt.IBeamCursor
    onPressed: {
        field.forceActiveFocus()
        field.cursorPosition = field.length
    }
}
