/*
 * Turns what happens in the input bar into state for QML and awaited callbacks to the page. Typing
 * enters through edited, while drafts, mentions, quotes and re-edits are put in by the model; both
 * end in setText, which owns text_ and its signals. Chosen members gather in mentions_ beside the
 * text and are matched against it when ids are needed, until sendNow empties both. Picking files
 * or a contact waits under an owner guard, since the bar can go while a picker is open. Actions
 * have to be set before a flow runs, because an unset one is skipped.
 */
#include "features/chat_input/chat_input_model.h"

#include "core/media/media_picker.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "features/chat_input/member_values.h"

#include <QVariantMap>

namespace tessaro {

ChatInputModel::ChatInputModel(QObject* parent)
    : QObject(parent), voice_(new VoiceRecordController(this))
{
    // The hooks look up canSend_ and actions_ when they are called, so values set later apply
    // without handing the hooks over again.
    VoiceRecordHooks hooks;
    hooks.canSend = [this] { return canSend_; };
    hooks.toast = [this](QString key) { toast(key); };
    hooks.toastToSettings = [this](QString key) {
        if (actions_.toastToSettings)
            actions_.toastToSettings(key);
    };
    hooks.sendMedia = [this](PickedMedia media) { return sendVoice(std::move(media)); };
    hooks.insertText = [this](QString text) { return insertText(text); };
    hooks.leaveVoiceMode = [this] { leaveVoiceMode(); };
    voice_->setHooks(std::move(hooks));
}

QCoro::Task<> ChatInputModel::sendSticker(CustomEmoji sticker)
{
    if (!canSend_) {
        toast(QStringLiteral("group.noSpeakNoSend"));
        co_return;
    }
    if (actions_.sendSticker)
        co_await actions_.sendSticker(std::move(sticker));
}

// Does not look at canSend_ itself; the voice controller gets that answer through its canSend
// hook.
QCoro::Task<> ChatInputModel::sendVoice(PickedMedia media)
{
    if (actions_.sendMedia)
        co_await actions_.sendMedia(std::move(media));
}

ChatInputModel::~ChatInputModel()
{
    reportDraft();
}

void ChatInputModel::reportDraft() const
{
    if (!actions_.draftChanged)
        return;
    // The destructor calls this, and an exception leaving a destructor would end the program, so a
    // failed save is only logged.
    try {
        actions_.draftChanged(text_.trimmed());
    } catch (const std::exception& e) {
        logEvent(u"[聊天]", QStringLiteral("草稿没有保存：") + QString::fromUtf8(e.what()));
    }
}

void ChatInputModel::setActions(ChatInputActions actions)
{
    actions_ = std::move(actions);
    emit settingsChanged();
}

void ChatInputModel::setDesktop(bool on)
{
    // Passed on before the comparison, so the voice controller is told even when the value here
    // stays the same.
    voice_->setDesktopFeatures(on);
    if (desktop_ == on)
        return;
    desktop_ = on;
    emit settingsChanged();
}

void ChatInputModel::setCallFlags(bool oneToOne, bool group)
{
    if (oneToOneCalls_ == oneToOne && groupCall_ == group)
        return;
    oneToOneCalls_ = oneToOne;
    groupCall_ = group;
    emit settingsChanged();
}

// Worked out from the flags on each call, so there is no stored list to refresh; a setter of any
// of these flags must emit settingsChanged for QML to read it again.
QList<MoreTile> ChatInputModel::tiles() const
{
    return moreTilesOf({.desktop = desktop_,
                        .isGroup = isGroup_,
                        .oneToOneCalls = oneToOneCalls_,
                        .groupCall = groupCall_});
}

QVariantList ChatInputModel::tileList() const
{
    QVariantList list;
    for (const MoreTile tile : tiles())
        list.append(QVariantMap{{QStringLiteral("name"), moreTileName(tile)},
                                {QStringLiteral("labelKey"), moreTileLabelKey(tile)}});
    return list;
}

QVariantMap ChatInputModel::panelLayout(double windowWidth, double windowHeight) const
{
    const MorePanelLayout layout =
        morePanelLayout(windowWidth, windowHeight, int(tiles().size()));
    return {{QStringLiteral("height"), layout.height},
            {QStringLiteral("tileWidth"), layout.tileWidth},
            {QStringLiteral("scale"), layout.scale}};
}

void ChatInputModel::chooseTile(const QString& name)
{
    // Only tiles offered right now are searched, so a name that is unknown or no longer offered
    // does nothing.
    for (const MoreTile tile : tiles()) {
        if (moreTileName(tile) == name) {
            spawn(runTile(tile), QStringLiteral("chat.input.tile"));
            return;
        }
    }
}

QCoro::Task<> ChatInputModel::runTile(MoreTile tile)
{
    switch (tile) {
    case MoreTile::VideoCall:
    case MoreTile::VoiceCall:
        // Calls do not depend on being allowed to post.
        setPanel(NoPanel);
        if (actions_.call)
            actions_.call(tile == MoreTile::VideoCall ? 1 : 0);
        co_return;
    case MoreTile::GroupCall:
        setPanel(NoPanel);
        if (actions_.groupCall)
            actions_.groupCall();
        co_return;
    case MoreTile::ContactCard:
        co_await pickContactCard();
        co_return;
    case MoreTile::Album:
    case MoreTile::Capture:
    case MoreTile::Video:
    case MoreTile::File:
        co_await pickAndSend(tile);
        co_return;
    }
}

QCoro::Task<> ChatInputModel::pickAndSend(MoreTile tile)
{
    if (!canSend_) {
        toast(QStringLiteral("group.noSpeakNoSend"));
        co_return;
    }
    if (!picker_)
        co_return;
    const OwnerGuard guard(this);
    QList<PickedMedia> picked;
    try {
        switch (tile) {
        case MoreTile::Album:
            picked = co_await guard(picker_->pickImages(9));
            break;
        case MoreTile::Video:
            // A cancelled choice leaves the list empty and is handled below like an empty album
            // choice.
            if (const std::optional<PickedMedia> video = co_await guard(picker_->pickVideo()))
                picked.append(*video);
            break;
        case MoreTile::Capture:
            if (const std::optional<PickedMedia> photo = co_await guard(picker_->pickCamera()))
                picked.append(*photo);
            break;
        default:
            picked = co_await guard(picker_->pickFiles());
            break;
        }
    } catch (const OwnerGone&) {
        // Has to get past the general handler below, which would use the members of a bar that is
        // gone.
        throw;
    } catch (const std::exception& e) {
        logEvent(u"[聊天]", QStringLiteral("选文件失败：") + QString::fromUtf8(e.what()));
        if (actions_.toastToSettings)
            actions_.toastToSettings(QStringLiteral("common.allowFileAuthfangemn"));
        co_return;
    }
    // Nothing chosen: the panel stays open.
    if (picked.isEmpty())
        co_return;
    setPanel(NoPanel);
    // One after the other; a bar that went stops the rest.
    for (const PickedMedia& media : picked) {
        if (actions_.sendMedia)
            co_await guard(actions_.sendMedia(media));
    }
}

QCoro::Task<> ChatInputModel::pickContactCard()
{
    if (!canSend_) {
        toast(QStringLiteral("group.noSpeakNoSend"));
        co_return;
    }
    if (!actions_.pickContact)
        co_return;
    const OwnerGuard guard(this);
    // Cancelling gives no contact, and then nothing is sent.
    const std::optional<Contact> chosen = co_await guard(actions_.pickContact());
    // The panel stays open.
    if (chosen && actions_.sendContactCard)
        co_await guard(actions_.sendContactCard(*chosen));
}

void ChatInputModel::setCanSend(bool on)
{
    if (canSend_ == on)
        return;
    canSend_ = on;
    emit settingsChanged();
}

void ChatInputModel::setIsGroup(bool on)
{
    if (isGroup_ == on)
        return;
    isGroup_ = on;
    emit settingsChanged();
}

void ChatInputModel::setSelfId(const QString& id)
{
    if (selfId_ == id)
        return;
    selfId_ = id;
    emit settingsChanged();
}

QVariantList ChatInputModel::mentionList() const
{
    return membersToList(mentions_);
}

void ChatInputModel::setText(const QString& text, qsizetype caret, bool toField)
{
    // Taken before text_ is replaced, to see whether the field turned from empty to filled or
    // back. Going from "" to "a" emits stateChanged, going from "a" to "ab" only textChanged.
    const bool had = hasText();
    const bool changed = text != text_;
    text_ = text;
    if (toField) {
        // The caret is recorded here as well, so a second insertion right after this one lands
        // behind it without waiting for the field to report.
        selStart_ = selEnd_ = caret;
        emit textReplaced(text_, int(caret));
    }
    if (changed)
        emit textChanged();
    if (had != hasText())
        emit stateChanged();
}

void ChatInputModel::edited(const QString& text)
{
    // Also ends the round trip: text_ is already set when textReplaced goes out, so the field's
    // echo of it stops here.
    if (text == text_)
        return;
    const TextEdit fitted = fitEdit(text_, text);
    const bool cut = fitted.text != text;
    // Written back only when something was cut; otherwise the field already shows this text and
    // keeps its own caret.
    setText(fitted.text, fitted.caret, cut);
    // The limit stands, but words must not go without a word: the user
    // learns that the end of what they pasted or typed was left out.
    if (cut)
        toast(QStringLiteral("chat.inputCut"));
}

void ChatInputModel::setSelection(int start, int end)
{
    selStart_ = start;
    // A negative start means no caret, so start -1 with end 5 is stored as -1 and -1.
    selEnd_ = start < 0 ? start : end;
}

bool ChatInputModel::insertText(const QString& text)
{
    const std::optional<TextEdit> result = insertWhole(text_, selStart_, selEnd_, text);
    // Refused as a whole: text, caret and signals stay untouched.
    if (!result)
        return false;
    setText(result->text, result->caret, true);
    // With a panel open the focus is not requested, since gaining it would close the panel through
    // focusChanged.
    if (panel_ == NoPanel)
        emit focusRequested(true);
    return true;
}

QStringList ChatInputModel::atIds() const
{
    return resolveAt(text_, mentions_);
}

void ChatInputModel::send()
{
    spawn(sendNow(), QStringLiteral("chat.input.send"));
}

QCoro::Task<> ChatInputModel::sendNow()
{
    const QString trimmed = text_.trimmed();
    if (trimmed.isEmpty())
        co_return;
    // Refused before anything is cleared, so the user keeps the typed text.
    if (!canSend_) {
        toast(QStringLiteral("group.noSpeakNoSend"));
        co_return;
    }
    // From the untrimmed text: a mention at its very end still counts.
    const QStringList ids = atIds();
    // The bar is emptied before the send is awaited, so a second Enter meanwhile finds no text and
    // sends nothing twice. The ids had to be taken first, as they depend on both the text and
    // mentions_.
    setText(QString(), 0, true);
    setPanel(NoPanel);
    if (!mentions_.isEmpty()) {
        mentions_.clear();
        emit stateChanged();
    }
    if (actions_.draftChanged)
        actions_.draftChanged(QString());
    if (actions_.sendText)
        co_await actions_.sendText(trimmed, ids);
}

void ChatInputModel::setPanel(int panel)
{
    if (panel_ == panel)
        return;
    panel_ = panel;
    emit panelChanged();
}

void ChatInputModel::togglePanel(int panel)
{
    // With panel 1 open, toggling 1 closes it and asks for focus, while toggling 2 switches to 2
    // and gives the focus up.
    setPanel(panel_ == panel ? NoPanel : panel);
    emit focusRequested(panel_ == NoPanel);
}

void ChatInputModel::toggleVoiceMode()
{
    voiceMode_ = !voiceMode_;
    // Set directly because setPanel stays silent when no panel was open, and voiceMode is notified
    // through panelChanged too. The stateChanged after it is for canSendNow.
    panel_ = NoPanel;
    emit panelChanged();
    emit stateChanged();
    emit focusRequested(!voiceMode_);
}

void ChatInputModel::leaveVoiceMode()
{
    if (voiceMode_)
        toggleVoiceMode();
}

void ChatInputModel::panelButton(int panel)
{
    if (voiceMode_) {
        // Only stateChanged is sent here; QML hears of the new voiceMode through the panelChanged
        // that togglePanel causes.
        voiceMode_ = false;
        emit stateChanged();
    }
    togglePanel(panel);
}

void ChatInputModel::focusChanged(bool focused)
{
    // Losing focus must not close the panel, because opening one makes togglePanel give the focus
    // up.
    if (focused && panel_ != NoPanel)
        setPanel(NoPanel);
}

void ChatInputModel::remember(const GroupMember& member)
{
    // One entry per id: a member seen again replaces the old entry, so a changed name takes
    // effect.
    for (GroupMember& known : mentions_) {
        if (known.id == member.id) {
            known = member;
            return;
        }
    }
    mentions_.append(member);
}

void ChatInputModel::applyPicked(const QList<GroupMember>& members)
{
    // Collected before remember runs, after which every picked member would count as known. With
    // member 1 known and 1, 2, 2 picked, only 2 is fresh, and its mention is inserted once.
    QList<GroupMember> fresh;
    for (const GroupMember& m : members) {
        const bool known = std::any_of(mentions_.cbegin(), mentions_.cend(),
                                       [&](const GroupMember& k) { return k.id == m.id; });
        if (!known && !std::any_of(fresh.cbegin(), fresh.cend(),
                                   [&](const GroupMember& f) { return f.id == m.id; }))
            fresh.append(m);
    }
    for (const GroupMember& m : members)
        remember(m);
    for (const GroupMember& m : fresh)
        insertText(u'@' + m.displayName + u' ');
    emit stateChanged();
}

void ChatInputModel::applyPickedMembers(const QVariantList& members)
{
    applyPicked(membersFromList(members));
}

void ChatInputModel::setDraft(const QString& draft)
{
    // The first draft is recorded even when empty or not shown, as later calls are compared with
    // it.
    if (!draftSeen_) {
        draftSeen_ = true;
        lastDraft_ = draft;
        if (text_.isEmpty() && !draft.isEmpty())
            setText(draft, draft.size(), true);
        return;
    }
    // A draft read late fills an untouched field; it never overwrites typing
    // and an empty one never clears it.
    if (!draft.isEmpty() && draft != lastDraft_ && text_.isEmpty())
        setText(draft, draft.size(), true);
    // Kept even when not shown: if "hi" was filled in and sent, the page repeating "hi" does not
    // bring it back into the empty field.
    lastDraft_ = draft;
}

void ChatInputModel::setQuoteAuthor(const std::optional<GroupMember>& author)
{
    // The same author again adds no second mention; once the quote is cleared to none, quoting
    // that author mentions them anew.
    if (author == quoteAuthor_)
        return;
    quoteAuthor_ = author;
    // Quoting in a group mentions the author, never oneself.
    if (!isGroup_ || !author || author->id.isEmpty() || author->id == selfId_)
        return;
    remember(*author);
    insertText(u'@' + author->displayName + u' ');
    emit stateChanged();
}

void ChatInputModel::setReeditText(const std::optional<QString>& text)
{
    // A repeated text is applied once, but passing none in between resets the memory, so the same
    // message can be edited again later.
    if (!text || text == lastReedit_) {
        lastReedit_ = text;
        return;
    }
    lastReedit_ = text;
    // The field's limit holds here too: a longer text (another client's)
    // comes back cut, never halving a character.
    const TextEdit fitted = fitEdit(QString(), *text);
    // Replaces whatever the field holds, unlike a draft, and puts the caret at the end.
    setText(fitted.text, fitted.text.size(), true);
    emit focusRequested(true);
    if (actions_.reeditApplied)
        actions_.reeditApplied();
}

void ChatInputModel::toast(const QString& key) const
{
    if (actions_.toast)
        actions_.toast(key);
}

} // namespace tessaro
