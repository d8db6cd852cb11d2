import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Tessaro

// The root of a child window: its own router's pages with the light theme,
// the chosen locale and the capped text scale. The article, music and news
// windows show their phone pages in a column as wide as the window; the web
// and call windows show their one page as it is. Created hidden: the window
// shows itself once titled, sized and centred.
ApplicationWindow {
    id: root
    objectName: "childWindow"

    property string kind: ""
    property bool shellWrapped: false
    property real columnWidth: 500

    visible: false
    title: "Tessaro"
    color: AppTheme.light.background
    locale: Qt.locale(TessaroAppState.localeName)
    font.pixelSize: Math.round(14 * TessaroAppState.textScale)

    Loader {
        objectName: "childPages"
        anchors.fill: parent
        sourceComponent: root.shellWrapped ? shellPages : plainPages
    }

    Component {
        id: shellPages
        DesktopShell {
            columnWidth: root.columnWidth
            RouterStackView {
                anchors.fill: parent
            }
        }
    }

    Component {
        id: plainPages
        RouterStackView {}
    }

    ToastOverlay {
        parent: T.Overlay.overlay
        toastLayer: TessaroAppState.toastLayer
    }
}
