import QtQuick
import Tessaro

// The chat's top bar. Phone: back arrow with the unread count it was entered
// with, the title centred with the online dot, "more" for the chat details.
// Desktop pane (embedded): the title on the left and the pane's actions.
Rectangle {
    id: bar
    objectName: "chatNavBar"

    property ChatViewModel model
    property bool embedded: false

    readonly property real unit: Rpx.unit

    width: parent ? parent.width : 0
    height: embedded ? 60 : Rpx.customBarHeight + Rpx.statusBarHeight
    color: embedded ? "#FFF5F5F5" : AppTheme.light.titleBar

    OverlayKeepOut { anchors.fill: parent }

    // ---- phone
    Row {
        id: back
        objectName: "chatNavBack"
        visible: !bar.embedded
        anchors.left: parent.left
        anchors.leftMargin: 24 * bar.unit
        anchors.verticalCenter: titleRow.verticalCenter
        spacing: 6 * bar.unit
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "\u2039"
            font.pixelSize: 56 * bar.unit
            color: AppTheme.light.titleText
        }
        UnreadBadge {
            objectName: "chatNavBackBadge"
            anchors.verticalCenter: parent.verticalCenter
            text: bar.model ? bar.model.backBadge : ""
        }
        TapHandler { onTapped: bar.model.goBack() }
    }

    Row {
        id: titleRow
        spacing: 10 * bar.unit
        x: bar.embedded ? 20 : (bar.width - width) / 2
        y: bar.embedded ? (bar.height - height) / 2
                        : Rpx.statusBarHeight + (Rpx.customBarHeight - height) / 2
        PlainText {
            objectName: "chatNavTitle"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, bar.width - (bar.embedded ? 200 : 260 * bar.unit))
            wrapMode: Text.NoWrap
            elide: Text.ElideRight
            text: bar.model ? bar.model.title : ""
            font.pixelSize: bar.embedded ? 17 : 34 * bar.unit
            font.bold: true
            color: AppTheme.light.titleText
        }
        Rectangle {
            objectName: "chatNavOnline"
            visible: bar.model ? bar.model.online : false
            anchors.verticalCenter: parent.verticalCenter
            width: bar.embedded ? 8 : 16 * bar.unit
            height: width
            radius: width / 2
            color: "#FF39B54A"
        }
    }

    // Phone: "more" opens the chat details (nothing for a system account,
    // nor for a conversation that is gone).
    Text {
        objectName: "chatNavDetail"
        visible: !bar.embedded && bar.model !== null && !bar.model.systemConversation
                 && !bar.model.gone
        anchors.right: parent.right
        anchors.rightMargin: 30 * bar.unit
        anchors.verticalCenter: titleRow.verticalCenter
        text: "\u22EF"
        font.pixelSize: 44 * bar.unit
        color: AppTheme.light.titleText
        TapHandler { onTapped: bar.model.openDetail() }
    }

    // Desktop pane: history search, calls, the information column.
    Row {
        id: actions
        visible: bar.embedded && bar.model !== null && !bar.model.systemConversation
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 14
        ChatNavIcon {
            objectName: "chatNavRecord"
            glyph: "\u2315"
            tip: bar.model && bar.model.revision >= 0 ? bar.model.tr("chat.searchMsg") : ""
            onActivated: bar.model.openRecord()
        }
        ChatNavIcon {
            id: callIcon
            objectName: "chatNavCall"
            visible: bar.model ? bar.model.canCall : false
            glyph: "\u260E"
            tip: bar.model && bar.model.revision >= 0 ? bar.model.tr("common.webrtc") : ""
            onActivated: bar.model.openCallMenu(callIcon)
        }
        ChatNavIcon {
            objectName: "chatNavMore"
            // Its information column has nothing to show for a conversation that is gone.
            visible: bar.model ? !bar.model.gone : false
            glyph: "\u22EF"
            tip: bar.model && bar.model.revision >= 0 ? bar.model.tr("message.info") : ""
            onActivated: if (bar.model.infoPanel) bar.model.infoPanel.toggle()
        }
    }

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 0.5
        color: AppTheme.light.hairline
    }
}
