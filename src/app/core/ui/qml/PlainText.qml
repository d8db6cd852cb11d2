import QtQuick
import Tessaro

// Text from a server or a peer: always shown as written (markup appears
// literally and nothing is fetched), wrapping inside the width it is given,
// anywhere when a word is longer than the line.
Text {
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    color: AppTheme.light.text
}
