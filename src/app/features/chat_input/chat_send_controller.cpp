/*
 * Joins a chat view model and an input bar to the window's conversation store and message sender.
 * start() waits until services, chat and input are present, then bindInput() hands the bar its
 * callbacks and a watch on the stored conversation begins. Changes of conversation, session or
 * chat go through pushState(), which refreshes the bar and raises revision_. Sends run the other
 * way: a callback starts a coroutine, which gets its conversation and user from sendTarget(),
 * awaits the sender and scrolls down if the controller still exists. Upload progress is kept in
 * uploads_ under the copied file's path.
 */
#include "features/chat_input/chat_send_controller.h"

#include "core/media/image_compressor.h"
#include "core/media/picked_media.h"
#include "core/platform/app_settings.h"
#include "core/platform/window_context.h"
#include "core/store/session_store.h"
#include "core/ui/notice_bus.h"
#include "core/util/custom_emoji.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/safe_file_name.h"
#include "core/util/spawn.h"
#include "core/util/uuid.h"
#include "data/model/contact.h"
#include "data/model/contact_card.h"
#include "data/model/group_member.h"
#include "data/model/outgoing_message.h"
#include "data/repo/conversation_repository.h"
#include "data/repo/message_sender.h"
#include "domain/chat/can_speak.h"
#include "features/chat/chat_items_model.h"
#include "features/chat/chat_view_model.h"
#include "features/chat_input/chat_input_model.h"
#include "features/chat_input/contact_card_picker_model.h"

#include <QDir>
#include <algorithm>
#include <QFile>
#include <QFileInfo>
#include <QQmlEngine>

namespace tessaro {

namespace {

constexpr QStringView sendTag = u"[聊天]";
// Compared with Conversation::isGroup, which is therefore more than a yes or no: pushState() takes
// 1 as a group, and barShown() hides the bar for this value.
constexpr qint64 systemAccount = 2;
// Picked files are sent from copies kept here, under the documents folder.
constexpr QStringView outgoingFolder = u"chat-send";

// Starts the save and returns without waiting for it, because the bar's draft report is a plain
// callback that cannot await.
void saveDraft(ConversationRepository& conversations, const QString& id, QString text)
{
    spawn(conversations.saveDraft(id, std::move(text)), QStringLiteral("chat.draft"));
}

} // namespace

ChatSendController::ChatSendController(QObject* parent) : QObject(parent) {}

ChatSendController::~ChatSendController() = default;

// May come before or after the chat and input are set, since it ends in start(), which does
// nothing until all the pieces are there.
void ChatSendController::setServices(ChatSendServices services)
{
    services_ = std::move(services);
    ++revision_;
    if (services_.session) {
        sessionConnection_ = connect(services_.session, &SessionStore::stateChanged, this,
                                     [this] { pushState(); });
    }
    emit changed();
    start();
}

void ChatSendController::componentComplete()
{
    // A conversations pointer marks the services as given, so a set passed in before completion is
    // kept and the window's container is not read.
    if (services_.conversations)
        return;
    QQmlEngine* engine = qmlEngine(this);
    if (auto* context = WindowContext::of(engine))
        setServices(ChatSendServices::from(context->container()));
    if (engine) {
        // A closing window ends its engine before its container, and its
        // items only after both: the draft is reported while the store is
        // still there, and never afterwards.
        connect(engine, &QObject::destroyed, this, [this] {
            // The order matters: draftChanged drops reports once the flag is false, so the last
            // report has to go out first.
            if (input_)
                input_->reportDraft();
            *storeAlive_ = false;
        });
    }
}

// Null is accepted: as long as nothing has started, start() returns early and a later chat can
// still begin the binding.
void ChatSendController::setChat(ChatViewModel* chat)
{
    if (chat_ == chat)
        return;
    chat_ = chat;
    if (chat_)
        connect(chat_, &ChatViewModel::changed, this, [this] { pushState(); });
    emit changed();
    start();
}

void ChatSendController::setInput(ChatInputModel* input)
{
    if (input_ == input)
        return;
    input_ = input;
    emit changed();
    start();
}

// Called from setServices(), setChat() and setInput(), so QML may assign the properties in any
// order. The call that finds everything in place does the work, and started_ keeps the binding and
// the watch from being set up twice.
void ChatSendController::start()
{
    if (started_ || !services_.conversations || !chat_ || !input_ ||
        chat_->conversationId().isEmpty())
        return;
    started_ = true;
    // Binding comes before the watch because bindInput() resets the bar's draft; done later, that
    // reset could follow the stored draft that the watch delivers.
    bindInput();
    watch_ = services_.conversations->watchOne(
        chat_->conversationId(), [this](const std::optional<Conversation>& conversation) {
            // An empty result is stored as well: a conversation that disappears makes barShown()
            // and canSend() false at the pushState() below.
            conversation_ = conversation;
            // Follows the stored row on each delivery, so draftChanged compares new text with what
            // the store holds now and not with the draft read on entry.
            if (conversation)
                *storedDraft_ = conversation->draft;
            if (conversation && input_ && !draftGiven_) {
                // The stored draft, read once on entry: the bar takes it into
                // an untouched field only.
                draftGiven_ = true;
                input_->setDraft(conversation->draft);
            }
            pushState();
        });
}

void ChatSendController::bindInput()
{
    if (!input_)
        return;
    ChatInputActions actions;
    actions.sendText = [this](QString text, QStringList ids) {
        return sendText(std::move(text), std::move(ids));
    };
    actions.sendMedia = [this](PickedMedia media) { return sendMedia(std::move(media)); };
    actions.sendSticker = [this](CustomEmoji sticker) { return sendSticker(std::move(sticker)); };
    actions.sendContactCard = [this](Contact contact) {
        return sendContactCard(std::move(contact));
    };
    // Drafts go to the store of the window, which outlives every page, so
    // the bar's last report lands even while the page goes.
    ConversationRepository* conversations = services_.conversations;
    // Taken by value at binding time, so a draft report needs neither the chat nor this controller
    // to know where it belongs.
    const QString id = chat_ ? chat_->conversationId() : QString();
    std::shared_ptr<QString> stored = storedDraft_;
    std::shared_ptr<bool> alive = storeAlive_;
    // Captures no `this`: the shared pointers keep the last stored text and the alive flag
    // readable after the controller is gone.
    actions.draftChanged = [conversations, id, stored, alive](QString text) {
        // Text equal to the stored draft is not written again. With "abc" stored, a report of
        // "abc" ends here, while "abcd" becomes the new stored text and is saved.
        if (!*alive || !conversations || id.isEmpty() || text == *stored)
            return;
        *stored = text;
        saveDraft(*conversations, id, std::move(text));
    };
    actions.cancelQuote = [this] { cancelQuote(); };
    actions.pickContact = [this] { return pickContact(); };
    actions.reeditApplied = [this] {
        // The field holds the text now: the next re-edit, even of the same
        // message, puts it back again.
        if (input_)
            input_->setReeditText(std::nullopt);
    };
    actions.call = [this](int type) {
        if (chat_)
            chat_->startCall(type);
    };
    actions.groupCall = [this] {
        if (chat_)
            chat_->openGroupCall();
    };
    // Points into this object, so the callbacks below must find `self` non-null before they read
    // through it.
    const ChatSendServices* services = &services_;
    QPointer<ChatSendController> self(this);
    actions.toast = [self, services](QString key) {
        if (self)
            self->toast(services->t(key));
    };
    actions.toastToSettings = [self, services](QString key) {
        if (self && services->notices)
            services->notices->toastWithAction(services->t(key),
                                               services->t(QStringLiteral("common.gotoAuth")),
                                               [] { spawn(openAppSettings(), QStringLiteral("chat.settings")); });
    };
    input_->setActions(std::move(actions));
    input_->setPicker(services_.picker);
    VoiceRecordController* voice = input_->voice();
    voice->setScheduler(services_.scheduler);
    // The recorder and the speech service are handed over as functions and not called here, so
    // binding a chat does not create either of them.
    voice->setRecorder(services_.recorder);
    voice->setSpeechToText(services_.speech);
    input_->setDesktop(services_.desktopFeatures);
    input_->setDraft(QString());
    pushState();
}

// Recomputes the bar's whole state instead of tracking what changed, so callers need not know
// which part is affected. It runs without an input too, because QML still needs changed() for
// barShown, canSend and quoteText.
void ChatSendController::pushState()
{
    // Raised before changed() is emitted, so a binding that reads revision sees a new number and
    // runs again, along with calls such as tr() that have no notify signal of their own.
    ++revision_;
    if (input_) {
        input_->setCanSend(canSend());
        input_->setIsGroup(conversation_ && conversation_->isGroup == 1);
        input_->setSelfId(chat_ ? chat_->userId() : QString());
        const ChatCallFlags calls = chat_ ? chat_->callFlags() : ChatCallFlags{};
        input_->setCallFlags(calls.oneToOne, calls.group);
        // Stays empty without a quote, and passing that on clears the previous author in the bar.
        // With a quote, the member is built from the message's own sender fields, so no group
        // member lookup is needed.
        std::optional<GroupMember> author;
        if (chat_ && chat_->quote()) {
            const Message& quoted = *chat_->quote();
            GroupMember member;
            member.id = quoted.fromUserId;
            member.displayName = quoted.fromUserName;
            member.avatar = quoted.fromUserAvatar;
            author = member;
        }
        input_->setQuoteAuthor(author);
    }
    emit changed();
}

// False until the watch has delivered a conversation, so the bar stays hidden while the row is
// still being read.
bool ChatSendController::barShown() const
{
    return conversation_ && conversation_->isGroup != systemAccount;
}

bool ChatSendController::canSend() const
{
    return conversation_ && canSpeak(*conversation_) && services_.session &&
           services_.session->state().user.has_value();
}

// Takes the "content" entry of what buildQuote() returns for the quoted message; without a chat or
// a quote the text is empty.
QString ChatSendController::quoteText() const
{
    if (!chat_ || !chat_->quote())
        return {};
    return buildQuote(*chat_->quote(), services_.translate())
        .value(QStringLiteral("content"))
        .toString();
}

void ChatSendController::cancelQuote()
{
    if (chat_)
        chat_->clearQuote();
}

// Goes from the row key to the row, and from the row's content to uploads_, whose keys are the
// paths of the copied files. If uploads_ holds 25 for a path, one's own pending row with that
// content gives 25; a row in another state, or with a content not in the map, gives -1.
int ChatSendController::uploadPercent(const QString& rowKey) const
{
    if (uploads_.isEmpty() || !chat_)
        return -1;
    const int index = chat_->items()->indexOfKey(rowKey);
    if (index < 0)
        return -1;
    const ChatRow& row = chat_->items()->rows().at(index);
    if (!row.mine || row.status != BubbleStatus::Going)
        return -1;
    return uploads_.value(row.message.content, -1);
}

void ChatSendController::setUpload(const QString& path, std::optional<int> percent)
{
    if (percent) {
        // The default of -1 lies outside the 0 to 100 that progress reports use, so a first report
        // of 0 is still stored. A repeated 25 returns here and QML is not told again.
        if (uploads_.value(path, -1) == *percent)
            return;
        uploads_.insert(path, *percent);
    } else if (!uploads_.remove(path)) {
        return;
    }
    // Reached after a real change, be it a new percentage or a removed entry, so bindings on
    // uploadRevision do not run for nothing.
    ++uploadRevision_;
    emit uploadsChanged();
}

void ChatSendController::reedit(int row)
{
    if (!chat_ || !input_ || row < 0 || row >= chat_->items()->rows().size())
        return;
    const ChatRow& chosen = chat_->items()->rows().at(row);
    // The row's flag alone is not enough: the chat is asked again at the moment of the click, as
    // the row may have been built earlier.
    if (!chosen.canReedit || !chat_->reeditableNow(chosen))
        return;
    input_->setReeditText(chosen.message.content);
}

void ChatSendController::pickMentions(QQmlComponent* memberSheet)
{
    spawn(runMentionPicker(memberSheet), QStringLiteral("chat.mentions"));
}

// Holds the component through a QPointer because the coroutine is spawned and QML may destroy the
// component independently of it.
QCoro::Task<> ChatSendController::runMentionPicker(QPointer<QQmlComponent> sheet)
{
    if (!services_.sheet || !sheet || !sheetContext_ || !input_)
        co_return;
    const OwnerGuard guard(this);
    // The sheet can stay open for long, so input_ is tested again after the wait although it was
    // tested before.
    const std::optional<QVariant> chosen =
        co_await guard(services_.sheet(sheetContext_, sheet.data()));
    // Dismissed: the choice so far stands.
    if (chosen && input_)
        input_->applyPickedMembers(chosen->toList());
}

QCoro::Task<std::optional<Contact>> ChatSendController::pickContact()
{
    if (!services_.sheet || !contactSheet_ || !sheetContext_)
        co_return std::nullopt;
    const OwnerGuard guard(this);
    const std::optional<QVariant> chosen =
        co_await guard(services_.sheet(sheetContext_, contactSheet_.data()));
    // An answer that is not a map, such as the invalid value of a dismissed picker, counts as no
    // choice.
    if (!chosen || !chosen->canConvert<QVariantMap>())
        co_return std::nullopt;
    const Contact contact = ContactCardPickerModel::contactOf(chosen->toMap());
    // contactOf() turns missing keys into empty strings, so an empty id is how an unusable map
    // shows itself.
    if (contact.id.isEmpty())
        co_return std::nullopt;
    co_return contact;
}

void ChatSendController::toast(const QString& text) const
{
    if (services_.notices)
        services_.notices->toast(text);
}

void ChatSendController::scrollToNewest()
{
    if (!chat_)
        return;
    chat_->clearNewMessages();
    emit chat_->scrollToNewestRequested();
}

// Reads the conversation from the store at send time instead of using conversation_, and reads the
// user after that wait, so a sign-out during the lookup is noticed. The result holds copies that
// later changes of the session do not touch.
QCoro::Task<std::optional<ChatSendController::SendTarget>> ChatSendController::sendTarget()
{
    // A conversation that vanished or a signed-out session sends nothing.
    const std::optional<Conversation> conversation =
        co_await services_.conversations->find(chat_ ? chat_->conversationId() : QString());
    const std::optional<UserInfo> user = services_.session->state().user;
    if (!conversation || !user)
        co_return std::nullopt;
    co_return SendTarget{*conversation, *user};
}

QCoro::Task<> ChatSendController::sendText(QString text, QStringList mentioned)
{
    const OwnerGuard guard(this);
    const std::optional<SendTarget> target = co_await guard(sendTarget());
    if (!target)
        co_return;
    // These names refer into `target`, which lives in the coroutine's frame, so they stay valid
    // across the awaits that follow.
    const auto& [conversation, user] = *target;
    // The quote bar closes at once; the quote goes with this text only.
    std::optional<Message> quoted = chat_ ? chat_->quote() : std::nullopt;
    // The quote has to be copied before this call, since clearing it in the chat would otherwise
    // lose it for the send.
    cancelQuote();
    const SendResult result =
        co_await services_.sender->sendText(conversation, user, std::move(text),
                                            std::move(mentioned), std::move(quoted),
                                            services_.translate());
    // The send above is awaited without the guard, so this point can be reached after the
    // controller is gone; alive() must be asked before any member is used. A failed send leaves
    // the list where it is.
    if (guard.alive() && result.ok)
        scrollToNewest();
}

QCoro::Task<> ChatSendController::sendSticker(CustomEmoji sticker)
{
    const OwnerGuard guard(this);
    const std::optional<SendTarget> target = co_await guard(sendTarget());
    if (!target)
        co_return;
    const auto& [conversation, user] = *target;
    co_await services_.sender->sendSticker(conversation, user, sticker.src, sticker.fileId);
    if (guard.alive())
        scrollToNewest();
}

QCoro::Task<> ChatSendController::sendContactCard(Contact contact)
{
    const OwnerGuard guard(this);
    const std::optional<SendTarget> target = co_await guard(sendTarget());
    if (!target)
        co_return;
    const auto& [conversation, user] = *target;
    const SendResult result = co_await services_.sender->sendContactCard(
        conversation, user, ContactCard::fromContact(contact), services_.translate());
    if (guard.alive())
        scrollToNewest();
    // Uses no member of this object, so the failure is logged even when the page has closed in the
    // meantime.
    if (!result.ok)
        logEvent(sendTag, QStringLiteral("名片发送失败：") + result.error.value_or(QString()));
}

std::optional<QString> ChatSendController::keepCopy(const QString& path, const QString& name) const
{
    // A missing function, an empty path and a relative path all end without a copy; a relative one
    // would otherwise resolve against the process's working directory.
    const QString documents = services_.documents ? services_.documents() : QString();
    if (documents.isEmpty() || !QDir::isAbsolutePath(documents))
        return std::nullopt;
    const QString folder = QDir::cleanPath(documents + u'/' + outgoingFolder.toString());
    if (!QDir().mkpath(folder))
        return std::nullopt;
    // The uuid keeps two files of the same name apart, which matters because QFile::copy refuses
    // to overwrite. "photo.jpg" becomes the uuid, a hyphen and the cleaned name, or "file" as the
    // fallback name.
    const QString target =
        folder + u'/' + uuidV4() + u'-' + safeFileName(name, QStringLiteral("file"));
    if (!QFile::copy(path, target))
        return std::nullopt;
    return target;
}

// Checks run from cheap to costly: compression, readability, size, video length, then the target,
// and the copy last, so a refused file leaves nothing in the outgoing folder.
QCoro::Task<> ChatSendController::sendMedia(PickedMedia media)
{
    const OwnerGuard guard(this);
    // Comes first so that the size limit applies to the compressed result; the path is read from
    // `media` afterwards for the same reason.
    if (services_.compressor)
        media = co_await guard(services_.compressor->compress(std::move(media)));

    // The size, and a video's length, come from the file itself: the
    // pickers do not know them.
    const QString path = media.localPath();
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile() || !info.isReadable()) {
        logEvent(sendTag, QStringLiteral("要发送的文件读不了：") + media.fileName);
        toast(services_.t(QStringLiteral("chat.fileUnreadable")));
        co_return;
    }
    if (info.size() == 0) {
        toast(services_.t(QStringLiteral("chat.fileEmpty")));
        co_return;
    }
    media.fileSize = info.size();
    // Without a session the limit falls back to 10 MB, which is 10 * 1048576 = 10485760 bytes. A
    // file of exactly that size passes and one byte more is refused.
    const qint64 limitMb =
        services_.session ? services_.session->state().config.maxUploadMb() : qint64(10);
    if (media.fileSize > limitMb * bytesPerMb) {
        toast(services_.t(QStringLiteral("message.fileLimit")) + QString::number(limitMb) +
              QStringLiteral(" M"));
        co_return;
    }
    if (media.kind == MediaKind::video) {
        // The larger value wins, so a probe that returns 0 for an unknown length does not erase a
        // length the picker gave. A probed 60 passes the check below, 61 does not.
        if (services_.videoSeconds)
            media.duration = std::max(media.duration, co_await guard(services_.videoSeconds(path)));
        if (media.duration > maxVideoSeconds) {
            toast(services_.t(QStringLiteral("chat.videoLimit")));
            co_return;
        }
    }

    const std::optional<SendTarget> target = co_await guard(sendTarget());
    if (!target)
        co_return;
    const auto& [conversation, user] = *target;
    // The message keeps a copy of its own: one's own pending picture still
    // shows, opens and resends when the original is moved.
    const QString name = media.fileName.isEmpty() ? info.fileName() : media.fileName;
    const std::optional<QString> copy = keepCopy(path, name);
    if (!copy) {
        logEvent(sendTag, QStringLiteral("要发送的文件复制失败：") + name);
        toast(services_.t(QStringLiteral("chat.fileUnreadable")));
        co_return;
    }
    // The sender gets the copy's path, and progress is stored under the same path, which is how
    // uploadPercent() matches a row to its upload.
    media.path = *copy;
    media.fileName = name;
    // The pending bubble shows how much went up; its row holds the copy's
    // path as its content until the server's copy takes it over.
    const QPointer<ChatSendController> self(this);
    // A separate string, because `media` is moved into the sender while the path is still needed
    // for progress and for the final cleanup.
    const QString uploading = *copy;
    auto progress = [self, uploading](qint64 sent, qint64 total) {
        // With 512 of 2048 bytes sent this gives 512 * 100 / 2048 = 25. A total of 0 is skipped to
        // avoid dividing by it, and the clamp holds counts beyond the total at 100.
        if (self && total > 0)
            self->setUpload(uploading, int(std::clamp(sent * 100 / total, qint64(0), qint64(100))));
    };
    const SendResult result =
        co_await services_.sender->sendMedia(conversation, user, std::move(media), progress);
    if (!guard.alive())
        co_return;
    // Removes the entry after success and failure alike, so a finished row no longer reports a
    // percentage.
    setUpload(uploading, std::nullopt);
    if (result.ok)
        scrollToNewest();
}

} // namespace tessaro
