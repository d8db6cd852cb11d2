/*
 * Backs the chat page: it holds the open conversation, its message window and the rows shown, and
 * carries out what the user picks. Services and conversation id may arrive in either order;
 * start() runs once both are there and subscribes to the conversation and the messages. From then
 * on those watches drive the rows, while scrolling makes loadHistory() fetch pages and raise
 * query_.limit. Row numbers coming from the view are resolved through messageRow() before use.
 * Work that has to wait runs in spawned tasks, which must allow for the model being destroyed
 * meanwhile.
 */
#include "features/chat/chat_view_model.h"

#include "core/audio/voice_player_notifier.h"
#include "core/i18n/app_i18n.h"
#include "core/net/api_exception.h"
#include "core/platform/window_context.h"
#include "core/router/app_router.h"
#include "core/store/cleared_chats_store.h"
#include "core/store/manual_unread_notifier.h"
#include "core/store/session_store.h"
#include "core/ui/permission_gate.h"
#include "core/ui/notice_bus.h"
#include "core/util/call_format.h"
#include "core/util/clock.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "core/util/time_format.h"
#include "data/model/conversation_rules.h"
#include "data/repo/chat_background_repository.h"
#include "data/repo/conversation_repository.h"
#include "data/repo/message_repository.h"
#include "data/repo/stored_history_clear.h"
#include "domain/chat/chat_items.h"
#include "domain/chat/message_actions.h"
#include "domain/chat/message_payloads.h"
#include "domain/group_call/group_call_presence_tracker.h"
#include "features/chat/group_call_record_sheet.h"
#include "features/chat/message_action_controller.h"
#include "features/chat/message_content_opener.h"
#include "features/chat/menu_card_geometry.h"
#include "features/message_media/message_media_view.h"

#include <QQmlEngine>
#include <QQuickWindow>
#include <QSet>
#include <QUrl>
#include <algorithm>
#include <utility>

namespace tessaro {

namespace {

// Keeps a value from breaking the query of a route: a name such as A&B becomes A%26B instead of
// starting another parameter. The encoded bytes are plain ASCII, so reading them as Latin-1 loses
// nothing.
QString encoded(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace

ChatViewModel::ChatViewModel(QObject* parent) : QObject(parent)
{
    // Fires once for each time it is started, so a further call of onWindowTimer() needs a new
    // start.
    windowTimer_.setSingleShot(true);
    connect(&windowTimer_, &QTimer::timeout, this, &ChatViewModel::onWindowTimer);
}

// The stop is spawned because a destructor cannot wait for it. The voice field is a weak pointer,
// so a player that went before the page is skipped.
ChatViewModel::~ChatViewModel()
{
    // A voice message of this chat does not play on after it.
    if (services_.voice && services_.voice->state())
        spawn(services_.voice->stop(), QStringLiteral("chat.voiceStop"));
}

// Takes the services, builds the two helpers from them and subscribes to what can change the page.
// The call to start() comes last, when helpers and subscriptions are in place.
void ChatViewModel::setServices(ChatServices services)
{
    services_ = std::move(services);
    ++revision_;
    // Built after services_ has been assigned, and parented to the model so that it is deleted
    // with it. The context may have been set earlier, so it is passed on here as well as in
    // setContext().
    actions_ = new MessageActionController(services_, this);
    actions_->setContext(context_);
    actions_->setOnQuote([this](const Message& message) {
        quote_ = message;
        emit changed();
    });
    opener_ = new MessageContentOpener(services_, this);
    opener_->setContext(context_);
    if (services_.backgrounds)
        connect(services_.backgrounds, &ChatBackgroundRepository::revisionChanged, this,
                &ChatViewModel::loadBackground);
    if (services_.session) {
        // Only the avatars' shape follows the setting: the rows stay.
        connect(services_.session, &SessionStore::stateChanged, this,
                [this](const SessionState& before, const SessionState& now) {
                    if (before.setting.circleAvatar != now.setting.circleAvatar)
                        emit circleAvatarChanged();
                });
    }
    if (services_.i18n) {
        // Texts are worked out when a row is made, so a new set of translations needs the rows
        // built again, not just a repaint.
        connect(services_.i18n, &AppI18n::revisionChanged, this, [this] {
            ++revision_;
            rebuildRows();
            emit changed();
        });
    }
    emit changed();
    emit circleAvatarChanged();
    start();
}

void ChatViewModel::componentComplete()
{
    // Services handed in before this point win, as a test's do; the messages pointer tells whether
    // that has happened.
    if (services_.messages)
        return;
    // Without a window context no services are set, and start() keeps returning at its first
    // check.
    if (auto* context = WindowContext::of(qmlEngine(this)))
        setServices(ChatServices::from(context->container()));
}

// The id can be changed freely until start() has run; after that another id is logged and ignored,
// since the watches are bound to the first one.
void ChatViewModel::setConversationId(const QString& id)
{
    if (id == query_.conversationId)
        return;
    if (started_) {
        // One conversation per model: the page makes a new one for another.
        logEvent(chatTag, QStringLiteral("聊天页已打开会话 ") + query_.conversationId +
                              QStringLiteral("，忽略切换到 ") + id);
        return;
    }
    query_.conversationId = id;
    emit conversationIdChanged();
    start();
}

void ChatViewModel::setContext(QQuickItem* context)
{
    context_ = context;
    // Once an item has been set this stays true, which tells a page that lost its item from one
    // that never had any.
    hadContext_ = hadContext_ || context;
    if (actions_)
        actions_->setContext(context);
    if (opener_)
        opener_->setContext(context);
    emit changed();
}

// Called from both setters, and does its work in whichever call finds services and id present.
// Later calls return at once.
void ChatViewModel::start()
{
    if (started_ || !services_.messages || query_.conversationId.isEmpty())
        return;
    started_ = true;
    loadBackground();
    conversationWatch_ = services_.conversations->watchOne(
        query_.conversationId, [this](const std::optional<Conversation>& conversation) {
            // The rows take from the conversation only whether it is there and
            // what the menus depend on; its counts and last message change
            // with every message that comes.
            const bool rowsChange =
                conversation.has_value() != conversation_.has_value() ||
                (conversation && (conversation->isGroup != conversation_->isGroup ||
                                  conversation->role != conversation_->role));
            // Must follow the comparison above, which needs the previous value. Reading through
            // conversation_ there is sound because that part is reached only when both sides hold
            // a conversation.
            conversation_ = conversation;
            // Not cleared when the conversation disappears, so title() can go on showing its name.
            if (conversation)
                lastStored_ = conversation;
            looked_ = true;
            // Even when nothing the rows use has changed, they are built if they never were or if
            // they were built on another basis.
            if (rowsChange || !builtBasis_ || *builtBasis_ != rowBasis())
                rebuildRows();
            emit changed();
            keepRead();
        });
    list_.start(
        *services_.messages, query_.conversationId, query_.limit,
        [this](const MessageListChange& change) { onMessages(change); },
        [this] { historyEndMoved(); });
    spawn(enter(), QStringLiteral("chat.enter"));
}

// Empty without a session or without a signed-in user.
QString ChatViewModel::userId() const
{
    if (!services_.session)
        return {};
    const std::optional<UserInfo>& user = services_.session->state().user;
    return user ? user->id : QString();
}

// The current time is one of the inputs, so the answer for the same message can differ between
// showing a menu and choosing from it. chooseAction() and chooseFromCard() therefore ask again.
// Until the conversation is known, and for system rows, there are no actions.
QList<MessageAction> ChatViewModel::actionsFor(const Message& message) const
{
    if (!conversation_ || bubbleKindOf(message) == BubbleKind::System)
        return {};
    return availableActions(services_.session->state().config.chatInfo, *conversation_, message,
                            userId(), services_.clock->nowMs());
}

QString ChatViewModel::title() const
{
    // Falls back in steps: the watched conversation, then the last one seen, then the bare id.
    const std::optional<Conversation>& shown = conversation_ ? conversation_ : lastStored_;
    if (!shown)
        return query_.conversationId;
    return ConversationRules::displayNameOf(*shown, translator());
}

Translate ChatViewModel::translator() const
{
    // The function captures the model itself, so it must not be kept beyond the model's life.
    return [this](const QString& key, const TranslateParams& params) {
        return services_.i18n && services_.i18n->isLoaded() ? services_.i18n->t(key, params) : key;
    };
}

bool ChatViewModel::online() const
{
    // Online applies to one-to-one chats; a group or an unknown conversation gives false.
    return conversation_ && conversation_->isGroup == 0 && conversation_->isOnline == 1;
}

void ChatViewModel::loadBackground()
{
    // Without a repository or an id this is the default background, so a call made too early
    // leaves the page as it is.
    const ChatBackground next = services_.backgrounds && !query_.conversationId.isEmpty()
                                    ? services_.backgrounds->load(query_.conversationId)
                                    : ChatBackground{};
    // Revision changes of the repository lead here too, and those that leave this chat's picture
    // alone raise no signal.
    if (next == background_)
        return;
    background_ = next;
    emit changed();
}

bool ChatViewModel::showOnline() const
{
    return online() && services_.session &&
           services_.session->state().config.chatInfo.online == 1;
}

bool ChatViewModel::circleAvatar() const
{
    return services_.session && services_.session->state().setting.circleAvatar;
}

QString ChatViewModel::backBadge() const
{
    // Zero or less shows no badge; 99 shows as 99 and 100 as 99+.
    if (entryUnread_ <= 0)
        return {};
    return entryUnread_ > 99 ? QStringLiteral("99+") : QString::number(entryUnread_);
}

// Extends the list towards older messages. It looks at the edge of what is stored and then shows
// more stored rows, fills a hole, or asks the server for the next page; in each case the limit
// goes up so that the message watch delivers the rows.
QCoro::Task<> ChatViewModel::loadHistory()
{
    // Past the server's end, a list short of its limit has nothing more to
    // show; one that filled it since may, and a hole under it always does.
    if (loadingHistory_ || (noMoreHistory_ && list_.size() < query_.limit && !list_.holeUnder()) ||
        !services_.messages)
        co_return;
    // Set before the first wait, so that scroll events arriving meanwhile find a load under way
    // and return.
    loadingHistory_ = true;
    emit historyChanged();
    const OwnerGuard guard(this);
    // A copy in the coroutine's frame, which stays valid whatever happens to the model during a
    // wait.
    const QString id = query_.conversationId;
    // The pending flag goes up before the limit, so rows delivered from within setLimit() would
    // already find it set.
    const auto raiseLimit = [this] {
        query_.limit += pageStep;
        historyRowsPending_ = true;
        list_.setLimit(query_.limit);
    };
    // This load asks for a page of a hole: should it fail, the next one
    // waits until the list has left the hole and come back to it.
    bool fillingHole = false;
    try {
        // Only the count and the oldest of the rows: the rows themselves are
        // the watch's. One beyond the limit tells whether the store holds
        // more than the list shows: a limit raised over a store holding
        // exactly as many brings no row, the list does not move, and a list
        // already at its top then asks nothing more of anyone.
        const MessageDao::NewestEdge cached = co_await guard(list_.edge());
        // With a limit of 40, 41 held means there is a row to show without a request, while 40
        // held goes on to the branches below.
        if (cached.held > query_.limit) {
            // The store holds more than the list shows: no request.
            raiseLimit();
        } else if (!cached.hole && noMoreHistory_) {
            // The list holds everything down to the server's end.
        } else if (const std::optional<Conversation> conversation =
                       conversation_ ? conversation_ // the watched row saves a round trip
                                     : co_await guard(services_.conversations->find(id))) {
            // A hole comes before the next page: asking below the oldest stored message would
            // leave the gap in place.
            if (cached.hole) {
                // The list reached a hole in the stored history: the server's
                // page right below its newer edge, until the pages meet the
                // stored rows under it (the list never shows those before).
                fillingHole = true;
                co_await guard(services_.messages->fillHole(*cached.hole, conversation->isGroup));
            } else {
                // Stays empty when nothing is stored, so the page is then asked for without a
                // message to start from.
                std::optional<QString> lastId;
                if (cached.oldest)
                    lastId = cached.oldest->msgId;
                const MessagePage page = co_await guard(
                    services_.messages->loadPage(id, conversation->isGroup, historyPage_, lastId));
                // Counted only after the reply: a failed request throws past this line, and the
                // next load asks for the same page again.
                ++historyPage_;
                if (!page.hasMore)
                    noMoreHistory_ = true;
            }
            // Reached after a filled hole or a fetched page. When the conversation is not found,
            // neither this nor the limit's raise happens and the load just ends.
            raiseLimit();
        }
    } catch (const ApiException& e) {
        logEvent(chatTag, QStringLiteral("加载历史失败：") + e.message());
        // After a failed ordinary page this is false and the next scroll may try again; after a
        // failed hole it holds listScrolled() back.
        holeRetryWaits_ = fillingHole;
    } catch (...) {
        // Any other way out, a reply that went without an answer included,
        // frees the next load, unless the page itself went.
        if (guard.alive()) {
            // Members may be touched only because guard.alive() has just said that the model still
            // exists. This path rethrows, so the flags have to be reset here and not after the try
            // block.
            holeRetryWaits_ = fillingHole;
            loadingHistory_ = false;
            emit historyChanged();
        }
        throw;
    }
    // With rows still pending the load goes on counting as running, so another page is not asked
    // for before they have arrived.
    loadingHistory_ = historyRowsPending_;
    // With the raised limit's rows on their way, their delivery rebuilds the
    // list anyway; now only a changed end of history changes a row. (A whole
    // rebuild of thousands of rows here cost as much as that delivery's.)
    if ((!historyRowsPending_ || moreHistory() != builtMore_) && !patchRows({}))
        rebuildRows();
    emit historyChanged();
}

// May be called for each movement of the list; near the old end repeated calls are harmless, as
// loadHistory() returns while a load is running.
void ChatViewModel::listScrolled(double remainingToOldEnd)
{
    // No reader scrolled up a page on its way out, and nobody will see what
    // a load would bring.
    if (leavingWindow())
        return;
    if (remainingToOldEnd >= loadAheadPx) {
        // The list left its top: a hole whose page failed is asked for
        // again once the list comes back to it.
        holeRetryWaits_ = false;
        return;
    }
    if (scrollLoads_ && !holeRetryWaits_)
        spawn(loadHistory(), QStringLiteral("chat.history"));
}

void ChatViewModel::clearNewMessages()
{
    if (newMessageCount_ == 0)
        return;
    newMessageCount_ = 0;
    emit changed();
}

// The way from a row number to its message. Numbers out of range and dividers give null. The
// pointer leads into the model's rows and is good only until they change, so tasks that wait take
// a copy of the message.
const ChatRow* ChatViewModel::messageRow(int row) const
{
    if (row < 0 || row >= items_.rows().size())
        return nullptr;
    const ChatRow& found = items_.rows().at(row);
    return found.divider ? nullptr : &found;
}

// Looks the message up by key, because its row number may have moved since it was chosen. The
// chosen copy is returned when no message row has that key any more.
Message ChatViewModel::latest(const Message& chosen) const
{
    const ChatRow* found = messageRow(items_.indexOfKey(ChatItemsModel::keyOf(chosen)));
    return found ? found->message : chosen;
}

QVariantList ChatViewModel::actionsOf(int row) const
{
    QVariantList entries;
    const ChatRow* found = messageRow(row);
    if (!found || !actions_)
        return entries;
    for (const AppMenuItem<QString>& item : actions_->menuItems(actionsFor(found->message)))
        entries.append(QVariantMap{{QStringLiteral("value"), item.value},
                                   {QStringLiteral("label"), item.label}});
    return entries;
}

// Without desktop features this measures a card and asks the page to draw it, with the choice
// coming back through chooseFromCard(). With them it opens the context menu and waits for the
// choice in a task of its own.
void ChatViewModel::openMenu(int row, QPointF scenePosition)
{
    const ChatRow* found = messageRow(row);
    if (!found || !conversation_ || !services_.menu)
        return;
    const QList<MessageAction> actions = actionsFor(found->message);
    if (actions.isEmpty())
        return;
    if (!services_.desktopFeatures) {
        QQuickWindow* window = context_ ? context_->window() : nullptr;
        if (!window || window->width() <= 0)
            return;
        // Lengths of the card are in 1/750 of the window's width.
        const double width = window->width();
        // In a window 375 wide the unit is 0.5, so a length of 100 units takes up 50.
        const double unit = width / 750;
        const MenuCardGeometry g =
            menuCardGeometry(int(actions.size()), scenePosition, width, 0, unit);
        // The message is remembered instead of its row, since rows can shift while the card is
        // open.
        cardMessage_ = found->message;
        emit menuCardRequested(QVariantMap{{QStringLiteral("x"), g.card.x()},
                                           {QStringLiteral("y"), g.card.y()},
                                           {QStringLiteral("width"), g.card.width()},
                                           {QStringLiteral("height"), g.card.height()},
                                           {QStringLiteral("above"), g.above},
                                           {QStringLiteral("tailX"), g.tailX},
                                           {QStringLiteral("unit"), unit}},
                               actionsOf(row));
        return;
    }
    // A coroutine lambda without captures: captures would be gone with the lambda object at the
    // first wait, while parameters live in the frame. The model is held weakly and checked after
    // the menu closes.
    auto choose = [](QPointer<ChatViewModel> self, Message message, Conversation conversation,
                     QCoro::Task<std::optional<QString>> menu) -> QCoro::Task<> {
        const std::optional<QString> chosen = co_await std::move(menu);
        if (!self || !chosen)
            co_return;
        // The message is looked up again, as it may have changed while the menu was open; the
        // conversation is the one from when it opened.
        if (const std::optional<MessageAction> action = MessageActionController::actionOf(*chosen))
            co_await self->actions_->run(*action, self->latest(message), std::move(conversation));
    };
    spawn(choose(this, found->message, *conversation_,
                 services_.menu(context_, scenePosition, actions_->menuItems(actions))),
          QStringLiteral("chat.menu"));
}

// The action comes in as text from the page, so it is parsed and checked against what the message
// allows now before it runs.
void ChatViewModel::chooseAction(int row, const QString& action)
{
    const ChatRow* found = messageRow(row);
    const std::optional<MessageAction> chosen = MessageActionController::actionOf(action);
    if (!found || !conversation_ || !chosen || !actionsFor(found->message).contains(*chosen))
        return;
    spawn(actions_->run(*chosen, found->message, *conversation_), QStringLiteral("chat.action"));
}

void ChatViewModel::chooseFromCard(const QString& action)
{
    // Takes the message out, so one card gives one choice: a second call finds nothing, even if
    // the first was turned down below.
    std::optional<Message> message = std::exchange(cardMessage_, std::nullopt);
    const std::optional<MessageAction> chosen = MessageActionController::actionOf(action);
    if (!message || !conversation_ || !chosen)
        return;
    // Refreshed before the check, so the permitted actions are judged on the message's present
    // state and not on the one the card was drawn from.
    message = latest(*message);
    if (!actionsFor(*message).contains(*chosen))
        return;
    spawn(actions_->run(*chosen, std::move(*message), *conversation_),
          QStringLiteral("chat.action"));
}

void ChatViewModel::resend(int row)
{
    // Limited to the user's own messages that failed; for another row the call does nothing.
    const ChatRow* found = messageRow(row);
    if (!found || !found->mine || !found->message.isFailed())
        return;
    spawn(actions_->resend(found->message, conversation_), QStringLiteral("chat.resend"));
}

void ChatViewModel::openLink(const QString& url)
{
    if (services_.openLink)
        services_.openLink(url);
}

void ChatViewModel::openAvatar(int row)
{
    if (const ChatRow* found = messageRow(row); found && opener_)
        opener_->openAvatar(found->message, conversation_, userId());
}

void ChatViewModel::openContent(int row)
{
    if (const ChatRow* found = messageRow(row))
        spawn(openContentNow(found->message), QStringLiteral("chat.content"));
}

// Takes the message by value, since the row it came from may be rebuilt while the task waits.
// Ordinary content goes to the opener, a group call record to its sheet, and a one-to-one call
// record starts a call of the same kind.
QCoro::Task<> ChatViewModel::openContentNow(Message message)
{
    if (!opener_)
        co_return;
    if (message.type != u"webrtc") {
        co_await opener_->open(std::move(message), list_.messages(), userId());
        co_return;
    }
    const CallPayload call = callPayloadOf(message);
    if (call.groupCall) {
        co_await showGroupCallRecordNow(call);
        co_return;
    }
    co_await startCallNow(call.isVideo() ? 1 : 0);
}

void ChatViewModel::setRecordSheet(QQmlComponent* sheet)
{
    recordSheet_ = sheet;
    emit changed();
}

QCoro::Task<> ChatViewModel::showGroupCallRecordNow(CallPayload call)
{
    const OwnerGuard guard(this);
    const QString id = query_.conversationId;
    // Read from the store instead of conversation_, so the record opens even before the watch has
    // delivered.
    const std::optional<Conversation> conversation =
        co_await guard(services_.conversations->find(id));
    if (!conversation)
        co_return;
    // Taken after the wait, just before the sheet is filled. It is a snapshot: a call ending while
    // the sheet is open does not change it.
    const bool live = services_.groupCalls && services_.groupCalls->liveIn(id).has_value();
    if (!services_.sheet || !recordSheet_ || !context_)
        co_return;
    const Translate translate = translator();
    // Filled and announced before the sheet opens, so that its content can read the record from
    // the start.
    groupCallRecord_ = groupCallRecordSheetOf(formatCallRecordDuration(call.callTime),
                                              ConversationRules::displayNameOf(*conversation, translate),
                                              live, call.participants, translate)
                           .toMap();
    emit changed();
    // The sheet closes itself before the join runs.
    const std::optional<QVariant> chosen =
        co_await guard(services_.sheet(context_, recordSheet_));
    // A sheet closed without a choice gives no value, and nothing follows.
    if (chosen && chosen->toString() == u"join")
        openGroupCall();
}

// The panel is requested once the store has finished clearing the mention mark; if that fails, the
// exception leaves the task before the signal. The model is held weakly because the page may close
// first.
void ChatViewModel::openMentions()
{
    auto open = [](QPointer<ChatViewModel> self, QCoro::Task<> clearing) -> QCoro::Task<> {
        co_await std::move(clearing);
        if (self)
            emit self->mentionPanelRequested();
    };
    spawn(open(this, services_.conversations->clearAt(query_.conversationId)),
          QStringLiteral("chat.mentions"));
}

// The sheet's result is dropped. The task touches no member of the model, so it needs no guard.
void ChatViewModel::showMentionPanel(QQmlComponent* content)
{
    if (!services_.sheet || !content || !context_)
        return;
    auto show = [](QCoro::Task<std::optional<QVariant>> sheet) -> QCoro::Task<> {
        co_await std::move(sheet);
    };
    spawn(show(services_.sheet(context_, content)), QStringLiteral("chat.mentionPanel"));
}

void ChatViewModel::openDetail()
{
    if (!conversation_)
        return;
    services_.router->push(QStringLiteral("/message/detail?id=") + encoded(conversation_->id) +
                           QStringLiteral("&is_group=") + QString::number(conversation_->isGroup));
}

void ChatViewModel::goBack()
{
    if (!services_.router)
        return;
    // A chat opened alone (a notification, a link) has nothing under it:
    // back leads home instead of nowhere.
    if (services_.router->canPop())
        services_.router->pop();
    else
        services_.router->go(QStringLiteral("/"));
}

void ChatViewModel::toast(const QString& key)
{
    // Takes a translation key, not finished text.
    if (services_.notices)
        services_.notices->toast(services_.t(key));
}

ChatCallFlags ChatViewModel::callFlags() const
{
    if (!services_.session)
        return {};
    return chatCallFlagsOf(conversation_, query_.conversationId, userId(),
                           services_.session->state().config.chatInfo.webrtc == 1);
}

void ChatViewModel::openRecord()
{
    // Uses the id the page was opened with, so unlike openDetail() it does not need the
    // conversation to be loaded.
    services_.router->push(QStringLiteral("/message/record?id=") + encoded(query_.conversationId) +
                           QStringLiteral("&is_group=") + QString::number(isGroup()));
}

void ChatViewModel::openCallMenu(QQuickItem* anchor)
{
    // Checked before the menu appears, so the user does not pick a call that cannot start.
    if (services_.calls && services_.calls->callBusy()) {
        toast(QStringLiteral("group.callBusy"));
        return;
    }
    // The point is 6 under the anchor's lower left corner: for an anchor 40 high, (0, 46) in its
    // own coordinates. Without an anchor the menu opens at the scene's origin.
    const QPointF below =
        anchor ? anchor->mapToScene(QPointF(0, anchor->height() + 6)) : QPointF();
    spawn(callMenuNow(below), QStringLiteral("chat.callMenu"));
}

QCoro::Task<> ChatViewModel::callMenuNow(QPointF scenePosition)
{
    if (!services_.menu)
        co_return;
    const OwnerGuard guard(this);
    QList<AppMenuItem<QString>> items;
    // A value other than voice and video gets the group label here, while the choice below tells
    // group, video and the rest apart. A new value has to be added in both places.
    for (const QString& value : chatCallMenuValues(callFlags())) {
        const QString key = value == u"voice"   ? QStringLiteral("message.voiceCall")
                            : value == u"video" ? QStringLiteral("message.videoCall")
                                                : QStringLiteral("group.call");
        items.append({value, services_.t(key)});
    }
    if (items.isEmpty())
        co_return;
    const std::optional<QString> chosen =
        co_await guard(services_.menu(context_, scenePosition, items));
    if (!chosen)
        co_return;
    if (*chosen == u"group")
        openGroupCall();
    else
        co_await startCallNow(*chosen == u"video" ? 1 : 0);
}

// Type 1 is a video call; the callers in this class pass 0 for voice.
void ChatViewModel::startCall(int type)
{
    spawn(startCallNow(type), QStringLiteral("chat.call"));
}

// Checks from cheap to intrusive: the conversation exists, it is one-to-one and not with oneself,
// the line is free, and only then are permissions asked for. A failed check ends the task before
// the call is started.
QCoro::Task<> ChatViewModel::startCallNow(int type)
{
    const OwnerGuard guard(this);
    const QString id = query_.conversationId;
    // Looked up afresh, so a conversation deleted a moment ago is noticed before calling.
    const std::optional<Conversation> conversation =
        co_await guard(services_.conversations->find(id));
    if (!conversation) {
        logEvent(chatTag, QStringLiteral("会话不在了，发不起通话：") + id);
        co_return;
    }
    if (conversation->isGroup != 0 || conversation->id == userId()) {
        logEvent(chatTag, QStringLiteral("这个会话不支持通话：") + id + QStringLiteral("（is_group=") +
                              QString::number(conversation->isGroup) + QStringLiteral("）"));
        co_return;
    }
    if (!services_.calls || services_.calls->groupCallBusy() || services_.calls->callBusy()) {
        toast(QStringLiteral("group.callBusy"));
        co_return;
    }
    // The camera is asked for only with type 1. A refusal ends here without a toast, as the gate
    // shows its own guidance.
    if (services_.callPermissions &&
        !co_await guard(services_.callPermissions(context_, type == 1)))
        co_return;
    if (services_.credentials)
        co_await guard(remindFullScreenBeforeCall(*services_.credentials));
    // Read after the waits above, so the request carries the settings as they are now. The
    // reference is not used past the next wait, during which the state may be replaced.
    const ChatInfo& chat = services_.session->state().config.chatInfo;
    ChatCallRequest request;
    request.avatar = conversation->avatar;
    request.peerId = id;
    request.peerName = title();
    request.simpleChat = chat.simpleChat == 1;
    request.type = type;
    request.webrtc = chat.webrtc == 1;
    // Needs no guard, because nothing of the model is touched afterwards. The request lives in
    // this frame until the call entry is done with it.
    co_await services_.calls->start(request);
}

// The line must be fully idle before the group call page opens. The title is encoded too, as a
// group's name may contain characters that mean something in a route.
void ChatViewModel::openGroupCall()
{
    if (!conversation_)
        return;
    if (services_.calls && !services_.calls->lineIdle()) {
        toast(QStringLiteral("group.callBusy"));
        return;
    }
    services_.router->push(QStringLiteral("/message/group/call?id=") +
                           encoded(conversation_->id) + QStringLiteral("&name=") +
                           encoded(title()));
}

void ChatViewModel::clearQuote()
{
    quote_.reset();
    emit changed();
}

void ChatViewModel::clearHistory()
{
    spawn(clearHistoryNow(), QStringLiteral("chat.clear"));
}

// Asks first, then clears the stored messages and reports success. Without a way to confirm,
// nothing is cleared.
QCoro::Task<> ChatViewModel::clearHistoryNow()
{
    if (!services_.confirm)
        co_return;
    const OwnerGuard guard(this);
    const bool confirmed = co_await guard(
        services_.confirm(context_, services_.t(QStringLiteral("chat.clearRecordTips"))));
    if (!confirmed)
        co_return;
    const QString id = query_.conversationId;
    try {
        // Awaited without the guard, so a clearing once begun is carried on even if the page
        // closes meanwhile.
        co_await clearStoredHistory(id, *services_.messages, *services_.cleared,
                                    *services_.conversations);
    } catch (const OwnerGone&) {
        // Passed on ahead of the general handler, so a page that has gone is not logged as a store
        // failure.
        throw;
    } catch (const std::exception& e) {
        // A store failure: what was written stays, the page says nothing.
        logEvent(chatTag, QStringLiteral("清空聊天记录失败：") + QString::fromUtf8(e.what()));
        co_return;
    }
    // Makes up for the unguarded wait above: if the model went during the clearing, the task stops
    // here before it reads services_.
    guard.check();
    if (services_.notices)
        services_.notices->toast(services_.t(QStringLiteral("common.clearOk")));
}

} // namespace tessaro
