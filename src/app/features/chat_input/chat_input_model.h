#pragma once

#include "core/media/picked_media.h"
#include "core/util/custom_emoji.h"
#include "data/model/contact.h"
#include "data/model/group_member.h"
#include "features/chat_input/input_text_limit.h"
#include "features/chat_input/more_panel_layout.h"
#include "features/chat_input/voice_record_controller.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQmlIntegration>
#include <functional>
#include <optional>

namespace tessaro {


// What the bar hands to its chat page. Every send is awaited; a missing
// function does nothing.
struct ChatInputActions {
    std::function<QCoro::Task<>(QString text, QStringList mentioned)> sendText;
    std::function<QCoro::Task<>(PickedMedia media)> sendMedia;
    std::function<QCoro::Task<>(CustomEmoji sticker)> sendSticker;
    std::function<QCoro::Task<>(Contact contact)> sendContactCard;
    // The bar's trimmed text, the conversation's draft (after a send and
    // when the bar goes).
    std::function<void(QString)> draftChanged;
    std::function<void()> cancelQuote;
    std::function<void()> reeditApplied;
    // A translated toast.
    std::function<void(QString key)> toast;
    // A translated toast whose button opens the system's settings of the app.
    std::function<void(QString key)> toastToSettings;
    // 0 voice, 1 video; offered only with setCallFlags.
    std::function<void(int type)> call;
    std::function<void()> groupCall;
    // The contact card picker: the chosen friend, or none.
    std::function<QCoro::Task<std::optional<Contact>>()> pickContact;
};

class MediaPicker;

// The chat input bar's state and rules: the text under its limit, the
// members chosen for mention, the draft, the quote's author, the re-edit
// text, the open panel and voice mode. The QML field shows `text`; every
// change of it comes back through `edited`, and what the model puts into
// the field goes out through `textReplaced`.
class ChatInputModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(bool hasText READ hasText NOTIFY textChanged)
    Q_PROPERTY(int panel READ panel NOTIFY panelChanged)
    Q_PROPERTY(bool voiceMode READ voiceMode NOTIFY panelChanged)
    Q_PROPERTY(bool canSend READ canSend WRITE setCanSend NOTIFY settingsChanged)
    Q_PROPERTY(bool isGroup READ isGroup WRITE setIsGroup NOTIFY settingsChanged)
    Q_PROPERTY(QString selfId READ selfId WRITE setSelfId NOTIFY settingsChanged)
    Q_PROPERTY(bool canSendNow READ canSendNow NOTIFY stateChanged)
    Q_PROPERTY(QVariantList mentions READ mentionList NOTIFY stateChanged)
    Q_PROPERTY(bool desktop READ desktop WRITE setDesktop NOTIFY settingsChanged)
    // The "more" tiles: {name, label key}.
    Q_PROPERTY(QVariantList tiles READ tileList NOTIFY settingsChanged)
    // Hold-to-talk in voice mode.
    Q_PROPERTY(VoiceRecordController* voice READ voice CONSTANT)

public:
    enum Panel { NoPanel = 0, EmojiPanel = 1, MorePanel = 2 };
    Q_ENUM(Panel)

    explicit ChatInputModel(QObject* parent = nullptr);
    // Reports the draft one last time.
    ~ChatInputModel() override;

    void setActions(ChatInputActions actions);
    void setPicker(MediaPicker* picker) { picker_ = picker; }
    [[nodiscard]] VoiceRecordController* voice() const { return voice_; }

    [[nodiscard]] const QString& text() const { return text_; }
    [[nodiscard]] bool hasText() const { return !text_.trimmed().isEmpty(); }
    [[nodiscard]] int panel() const { return panel_; }
    [[nodiscard]] bool voiceMode() const { return voiceMode_; }
    [[nodiscard]] bool canSend() const { return canSend_; }
    void setCanSend(bool on);
    [[nodiscard]] bool isGroup() const { return isGroup_; }
    void setIsGroup(bool on);
    [[nodiscard]] const QString& selfId() const { return selfId_; }
    void setSelfId(const QString& id);
    // The send button works: some text and not in voice mode.
    [[nodiscard]] bool canSendNow() const { return hasText() && !voiceMode_; }
    [[nodiscard]] const QList<GroupMember>& mentions() const { return mentions_; }
    [[nodiscard]] QVariantList mentionList() const;
    [[nodiscard]] qsizetype selectionStart() const { return selStart_; }
    [[nodiscard]] bool desktop() const { return desktop_; }
    void setDesktop(bool on);
    // The page offers one-to-one calls / the group call.
    void setCallFlags(bool oneToOne, bool group);
    [[nodiscard]] QList<MoreTile> tiles() const;
    [[nodiscard]] QVariantList tileList() const;
    // The "more" panel's sizes for a window of that size in design pixels:
    // {height, tileWidth, scale}.
    Q_INVOKABLE QVariantMap panelLayout(double windowWidth, double windowHeight) const;
    // A tile of the "more" panel was tapped.
    Q_INVOKABLE void chooseTile(const QString& name);

    // The field's text changed (typing, paste, input method): it is held to
    // the limit; a cut text goes back to the field.
    Q_INVOKABLE void edited(const QString& text);
    // Where the caret or selection is; negative when the field has none.
    Q_INVOKABLE void setSelection(int start, int end);
    // Puts a text at the caret, all or nothing under the limit; false when
    // refused. The field gets focus when no panel is open.
    Q_INVOKABLE bool insertText(const QString& text);
    // Enter on the desktop, the send button, the phone keyboard's action.
    Q_INVOKABLE void send();
    // Shift+Enter on the desktop.
    Q_INVOKABLE void insertNewline() { insertText(QStringLiteral("\n")); }
    Q_INVOKABLE void togglePanel(int panel);
    Q_INVOKABLE void closePanel() { setPanel(NoPanel); }
    Q_INVOKABLE void toggleVoiceMode();
    // The emoji and "more" buttons: out of voice mode first, then the panel.
    Q_INVOKABLE void panelButton(int panel);
    // The field gained or lost focus.
    Q_INVOKABLE void focusChanged(bool focused);
    // The member picker's whole new choice (maps of id and name).
    Q_INVOKABLE void applyPickedMembers(const QVariantList& members);
    // Reports the field's trimmed text as the draft.
    void reportDraft() const;
    // The mention ids of the current text.
    [[nodiscard]] QStringList atIds() const;

    // From the page.
    void setDraft(const QString& draft);
    void setQuoteAuthor(const std::optional<GroupMember>& author);
    void setReeditText(const std::optional<QString>& text);
    void applyPicked(const QList<GroupMember>& members);
    // The bar left the voice mode (a transcription arrives as text).
    void leaveVoiceMode();

    // The flows, awaitable for tests.
    QCoro::Task<> sendNow();
    QCoro::Task<> runTile(MoreTile tile);
    // A sticker chosen in the emoji panel: sent when the user may post.
    QCoro::Task<> sendSticker(CustomEmoji sticker);

signals:
    void textChanged();
    void panelChanged();
    void settingsChanged();
    void stateChanged();
    // The field shows this text with the caret there.
    void textReplaced(const QString& text, int caret);
    // The field takes (true) or gives up (false) the focus.
    void focusRequested(bool focus);

private:
    void setText(const QString& text, qsizetype caret, bool toField);
    void setPanel(int panel);
    void toast(const QString& key) const;
    void remember(const GroupMember& member);
    QCoro::Task<> pickAndSend(MoreTile tile);
    QCoro::Task<> pickContactCard();
    QCoro::Task<> sendVoice(PickedMedia media);

    ChatInputActions actions_;
    VoiceRecordController* voice_;
    MediaPicker* picker_ = nullptr;
    bool desktop_ = false;
    bool oneToOneCalls_ = false;
    bool groupCall_ = false;
    QString text_;
    qsizetype selStart_ = -1;
    qsizetype selEnd_ = -1;
    int panel_ = NoPanel;
    bool voiceMode_ = false;
    bool canSend_ = true;
    bool isGroup_ = false;
    bool draftSeen_ = false;
    QString selfId_;
    QString lastDraft_;
    std::optional<GroupMember> quoteAuthor_;
    std::optional<QString> lastReedit_;
    QList<GroupMember> mentions_;
};

} // namespace tessaro
