import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// The chat page's input bar: the quote strip, the phone or desktop row and,
// below it, the open panel. Every rule is in ChatInputModel (the text, its
// limit, mentions, drafts, panels) and ChatSendController (what the page
// sends); this file binds and forwards input.
Item {
    id: bar
    objectName: "chatInput"

    property ChatViewModel chat
    readonly property ChatInputModel model: input
    readonly property ChatSendController sending: controller
    readonly property bool desktop: controller.desktopFeatures

    visible: controller.barShown
    implicitHeight: controller.barShown ? content.implicitHeight : 0

    function tr(key) { return controller.revision >= 0 ? controller.tr(key) : key }

    ChatInputModel {
        id: input
        onTextReplaced: function (text, caret) {
            if (field.text !== text)
                field.text = text
            field.cursorPosition = caret
        }
        onFocusRequested: function (focus) {
            if (focus)
                field.forceActiveFocus()
            else
                field.focus = false
        }
    }
    ChatSendController {
        id: controller
        chat: bar.chat
        input: input
        sheetContext: bar
        contactSheet: contactSheetComponent
    }

    Column {
        id: content
        width: bar.width

        // The quoted message, one line, with its close icon.
        Item {
            objectName: "chatQuoteBar"
            visible: controller.quoteText !== ""
            width: parent.width
            height: visible ? 72 * Rpx.unit : 0
            Rectangle {
                x: 20 * Rpx.unit
                y: 12 * Rpx.unit
                width: parent.width - 40 * Rpx.unit
                height: parent.height - 12 * Rpx.unit
                radius: 10 * Rpx.unit
                color: "#FFE2E2E2"
                PlainText {
                    objectName: "chatQuoteText"
                    anchors.left: parent.left
                    anchors.leftMargin: 20 * Rpx.unit
                    anchors.right: quoteClose.left
                    anchors.verticalCenter: parent.verticalCenter
                    text: controller.quoteText
                    wrapMode: Text.NoWrap
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: "#FF666666"
                    font.pixelSize: 24 * Rpx.unit
                }
                ChatInputIcon {
                    id: quoteClose
                    objectName: "chatQuoteClose"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    height: parent.height
                    glyph: "\u2715"
                    glyphColor: "#FF888888"
                    onActivated: controller.cancelQuote()
                }
            }
        }

        // The row: the field and its buttons.
        Rectangle {
            id: row
            width: parent.width
            height: (bar.desktop ? desktopRow.height : phoneRow.height) + 24 * Rpx.unit
            color: "#FFF7F7F7"

            // Phone: voice toggle, field, mention, emoji, then more or send.
            Row {
                id: phoneRow
                visible: !bar.desktop
                x: 12 * Rpx.unit
                y: 12 * Rpx.unit
                spacing: 6 * Rpx.unit
                height: Math.max(phoneBox.height, 70 * Rpx.unit)
                ChatInputIcon {
                    objectName: "chatVoiceToggle"
                    anchors.bottom: parent.bottom
                    glyph: "\u2328"
                    mic: !input.voiceMode
                    onActivated: input.toggleVoiceMode()
                }
                Rectangle {
                    id: phoneBox
                    objectName: bar.desktop ? "" : "chatInputBox"
                    anchors.bottom: parent.bottom
                    width: phoneRow.parent.width - 24 * Rpx.unit - phoneButtons.width
                           - 60 * Rpx.unit - 3 * phoneRow.spacing
                    height: Math.max(70 * Rpx.unit, phoneSlot.height + 16 * Rpx.unit)
                    radius: 10 * Rpx.unit
                    color: input.voiceMode ? "transparent" : "white"
                    FieldFocusArea {
                        enabled: !input.voiceMode
                        field: field
                    }
                    HoldToTalkButton {
                        visible: !bar.desktop && input.voiceMode
                        width: parent.width
                        anchors.bottom: parent.bottom
                        voice: input.voice
                        overlay: recordOverlay
                        tr: bar.tr
                    }
                    Item {
                        id: phoneSlot
                        x: 12 * Rpx.unit
                        y: 8 * Rpx.unit
                        width: parent.width - 24 * Rpx.unit
                        height: !bar.desktop ? fieldView.height : 0
                    }
                }
                Row {
                    id: phoneButtons
                    anchors.bottom: parent.bottom
                    spacing: phoneRow.spacing
                    ChatInputIcon {
                        objectName: "chatMentionButton"
                        visible: input.isGroup && field.activeFocus && !input.voiceMode
                        glyph: "@"
                        onActivated: bar.pickMentions()
                    }
                    ChatInputIcon {
                        objectName: "chatEmojiButton"
                        glyph: input.panel === ChatInputModel.EmojiPanel ? "\u2328" : "\u263A"
                        onActivated: input.panelButton(ChatInputModel.EmojiPanel)
                    }
                    ChatInputIcon {
                        objectName: "chatMoreButton"
                        visible: !input.hasText || input.voiceMode
                        glyph: input.panel === ChatInputModel.MorePanel ? "\u2328" : "\u2295"
                        onActivated: input.panelButton(ChatInputModel.MorePanel)
                    }
                    ChatSendButton {
                        visible: input.hasText && !input.voiceMode
                        label: bar.tr("chat.send")
                        enabled: input.canSendNow
                        onActivated: input.send()
                    }
                }
            }

            // Desktop: the field box with its toolbar, the send button beside it.
            Item {
                id: desktopRow
                visible: bar.desktop
                x: 20 * Rpx.unit
                y: 12 * Rpx.unit
                width: parent.width - 40 * Rpx.unit
                height: input.voiceMode ? desktopHold.height : desktopBox.height
                // Voice mode: the hold-to-talk button in the box's place, the
                // keyboard toggle beside it.
                Row {
                    visible: bar.desktop && input.voiceMode
                    spacing: 8 * Rpx.unit
                    HoldToTalkButton {
                        id: desktopHold
                        width: desktopBox.width - desktopKeyboard.width - 8 * Rpx.unit
                        voice: input.voice
                        overlay: recordOverlay
                        tr: bar.tr
                    }
                    ChatInputIcon {
                        id: desktopKeyboard
                        objectName: "chatVoiceToggle"
                        glyph: "\u2328"
                        onActivated: input.toggleVoiceMode()
                    }
                }
                Rectangle {
                    id: desktopBox
                    objectName: bar.desktop ? "chatInputBox" : ""
                    visible: !input.voiceMode
                    width: parent.width - desktopSend.width - 16 * Rpx.unit
                    height: Math.max(150 * Rpx.unit, desktopSlot.height + toolbar.height
                                                     + 16 * Rpx.unit)
                    radius: 12 * Rpx.unit
                    color: "white"
                    border.color: "#FFDDDDDD"
                    border.width: 1
                    FieldFocusArea { field: field }
                    Item {
                        id: desktopSlot
                        x: 14 * Rpx.unit
                        y: 8 * Rpx.unit
                        width: parent.width - 28 * Rpx.unit
                        height: bar.desktop ? fieldView.height : 0
                    }
                    Row {
                        id: toolbar
                        x: 8 * Rpx.unit
                        anchors.bottom: parent.bottom
                        ChatInputIcon {
                            objectName: "chatEmojiButton"
                            glyph: "\u263A"
                            onActivated: input.panelButton(ChatInputModel.EmojiPanel)
                        }
                        ChatInputIcon {
                            objectName: "chatMoreButton"
                            glyph: "\u2295"
                            onActivated: input.panelButton(ChatInputModel.MorePanel)
                        }
                        ChatInputIcon {
                            objectName: "chatMentionButton"
                            visible: input.isGroup
                            glyph: "@"
                            onActivated: bar.pickMentions()
                        }
                        ChatInputIcon {
                            objectName: "chatVoiceToggle"
                            glyph: "\u2328"
                    mic: !input.voiceMode
                            onActivated: input.toggleVoiceMode()
                        }
                    }
                }
                ChatSendButton {
                    id: desktopSend
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    label: bar.tr("chat.send")
                    enabled: input.canSendNow
                    onActivated: input.send()
                }
            }
        }

        Loader {
            objectName: "chatPanelSlot"
            width: parent.width
            active: input.panel !== ChatInputModel.NoPanel
            height: active && item ? item.height : 0
            sourceComponent: input.panel === ChatInputModel.MorePanel ? morePanel
                             : input.panel === ChatInputModel.EmojiPanel ? emojiPanel : null
        }
    }

    // The one text field, placed in the row of the current form.
    ScrollView {
        id: fieldView
        parent: bar.desktop ? desktopSlot : phoneSlot
        visible: !input.voiceMode
        width: parent ? parent.width : 0
        height: Math.min(field.implicitHeight, 4 * fieldMetrics.height + field.topPadding
                                                + field.bottomPadding)
        TextArea {
            id: field
            objectName: "chatInputField"
            wrapMode: TextArea.Wrap
            textFormat: TextEdit.PlainText
            font.pixelSize: 30 * Rpx.unit
            color: "#FF222222"
            padding: 6 * Rpx.unit
            background: null
            selectByMouse: true
            onTextChanged: input.edited(text)
            onCursorPositionChanged: bar.reportSelection()
            onSelectionStartChanged: bar.reportSelection()
            onSelectionEndChanged: bar.reportSelection()
            onActiveFocusChanged: {
                bar.reportSelection()
                input.focusChanged(activeFocus)
            }
            Keys.onPressed: function (event) {
                if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
                    return
                const held = event.modifiers & ~Qt.KeypadModifier
                if (held & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier))
                    return
                if (held & Qt.ShiftModifier) {
                    if (!bar.desktop)
                        return
                    input.insertNewline()
                } else {
                    input.send()
                }
                event.accepted = true
            }
        }
    }
    FontMetrics {
        id: fieldMetrics
        font: field.font
    }

    VoiceRecordOverlay {
        id: recordOverlay
        // Over the whole window once the bar is in one (sheets and toasts
        // stay above it).
        parent: bar.Window.window ? bar.Window.window.contentItem : bar
        voice: input.voice
        tr: bar.tr
    }

    Component {
        id: emojiPanel
        EmojiPanel {
            input: bar.model
            windowHeight: bar.Window.height > 0 ? bar.Window.height : 1334 * Rpx.unit
        }
    }

    Component {
        id: morePanel
        MorePanel {
            input: bar.model
            tr: bar.tr
            windowWidth: bar.width / Rpx.unit
            windowHeight: (bar.Window.height > 0 ? bar.Window.height : 1334 * Rpx.unit) / Rpx.unit
        }
    }

    function reportSelection() {
        if (field.activeFocus)
            input.setSelection(field.selectionStart, field.selectionEnd)
    }

    function pickMentions() {
        controller.pickMentions(memberSheetComponent)
    }

    Component {
        id: memberSheetComponent
        MemberPickerSheet {
            groupId: bar.chat ? bar.chat.conversationId : ""
            picked: input.mentions
        }
    }
    Component {
        id: contactSheetComponent
        ContactCardPickerSheet {}
    }
}
