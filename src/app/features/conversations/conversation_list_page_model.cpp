/*
 * Feeds the conversation rows and the page's state from the window's stores, and carries out the
 * actions of a row's menu. attach() gives the rows model callbacks for texts, times, unread marks
 * and calls, then connects the stores so that a change refreshes the part it concerns.
 * updateFold() follows the list and signals only real changes of the fold or the list state. Menu
 * actions are coroutines: runRowMenu() waits for the choice, looks the conversation up again and
 * passes it to apply(), which writes to the stores. The page can be destroyed during a wait, so
 * the code after one relies on weak pointers, a guard or local copies.
 */
#include "features/conversations/conversation_list_page_model.h"

#include "core/i18n/app_i18n.h"
#include "core/platform/desktop_feature_flags.h"
#include "core/platform/time_providers.h"
#include "core/platform/window_container.h"
#include "core/router/route_location.h"
#include "core/store/hidden_conversations_notifier.h"
#include "core/store/manual_unread_notifier.h"
#include "core/store/session_store.h"
#include "core/util/day_watch.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "core/util/time_format.h"
#include "core/ws/ws_service.h"
#include "data/repo/conversation_repository.h"
#include "data/repo/visible_conversations.h"
#include "domain/group_call/group_call_presence_tracker.h"

#include <QGuiApplication>
#include <QQmlEngine>

namespace tessaro {

namespace {

const QString kConversationListTag = QStringLiteral("[会话]");

// The menu and the confirmation through the window's overlay, shown from
// the page's item.
class OverlayConversationMenuUi final : public ConversationMenuUi {
public:
    OverlayConversationMenuUi(OverlayPresenter* presenter, QQuickItem* view)
        : presenter_(presenter), view_(view)
    {}

    // A presenter or view that is gone gives the same answer as a dismissed menu, so the caller
    // needs no separate case for it.
    QCoro::Task<std::optional<RowAction>> menu(QList<AppMenuItem<RowAction>> items,
                                               QPointF scenePosition) override
    {
        if (!view_ || !presenter_)
            co_return std::nullopt;
        co_return co_await presenter_->showAppContextMenu(view_.data(), scenePosition,
                                                         std::move(items));
    }

    // Answers false when there is nothing to show the question on, so a deletion cannot go ahead
    // unconfirmed.
    QCoro::Task<bool> confirm(QString message, ConfirmOptions options) override
    {
        if (!view_ || !presenter_)
            co_return false;
        co_return co_await presenter_->showVelicConfirm(view_.data(), message, options);
    }

private:
    // Neither object is owned here. The page's item can be destroyed while this adapter is still
    // held by a running menu coroutine, and the pointers then read as null.
    QPointer<OverlayPresenter> presenter_;
    QPointer<QQuickItem> view_;
};

} // namespace

ConversationListServices ConversationListServices::from(WindowContainer& c)
{
    ConversationListServices s;
    s.list = &c.read(visibleConversationsProvider);
    s.repo = &c.read(conversationRepositoryProvider);
    s.manualUnread = &c.read(manualUnreadProvider);
    s.hidden = &c.read(hiddenConversationsProvider);
    s.session = &c.read(sessionStoreProvider);
    s.clock = &c.read(clockProvider);
    s.scheduler = &c.read(schedulerProvider);
    s.basics = ScreenBasics::from(c);
    WsService* ws = &c.read(wsServiceProvider);
    // The restart is started and not waited for, so the caller gets control back while it may
    // still be running.
    s.restartSocket = [ws] { spawn(ws->restart(), kConversationListTag); };
    s.followSocket = [ws](QObject* context, std::function<void(WsStatus)> listener) {
        ws->statusChanges(context, std::move(listener));
    };
    // The closures below hold the tracker weakly: once it is gone, no conversation counts as
    // having a live call and following does nothing.
    QPointer<GroupCallPresenceTracker> calls = &c.read(groupCallPresenceProvider);
    s.liveCallIn = [calls](const QString& id) { return calls && calls->liveIn(id).has_value(); };
    s.followLiveCalls = [calls](QObject* context, std::function<void()> listener) {
        if (calls)
            QObject::connect(calls, &GroupCallPresenceTracker::changed, context,
                             std::move(listener));
    };
    return s;
}

ConversationListPageModel::ConversationListPageModel(QObject* parent) : QObject(parent) {}

// Defaulted here and not in the header, because the header only forward-declares DayWatch and
// unique_ptr needs the complete type to delete it.
ConversationListPageModel::~ConversationListPageModel() = default;

void ConversationListPageModel::setServices(ConversationListServices services)
{
    services_ = std::move(services);
    attach();
}

// Services given earlier through setServices() are kept, and then no overlay is made either.
// Otherwise the overlay has to exist before attach(), which builds the menu adapter on it.
void ConversationListPageModel::componentComplete()
{
    if (services_.list)
        return;
    std::optional<ConversationListServices> services =
        windowServices<ConversationListServices>(this, kConversationListTag);
    if (!services)
        return;
    services_ = std::move(*services);
    WindowContainer& c = *detail::windowContainerOf(this);
    // Owned by the engine: a menu or dialog still open when the page goes
    // answers into a presenter that still exists.
    overlay_ =
        new OverlayPresenter(*services_.basics.i18n, c.read(schedulerProvider), qmlEngine(this));
    overlay_->setDesktopFeatures(c.read(desktopFeaturesProvider));
    attach();
}

// Runs in three steps: build the inputs for the rows, connect the stores, then bring the page up
// to date. The last step is needed because the stores may have loaded before anything was
// connected.
void ConversationListPageModel::attach()
{
    // A menu supplied with the services takes precedence. services_.menuUi is only a plain pointer
    // into the object that ownMenuUi_ owns. The view is copied into the adapter here, so it has to
    // be set by now.
    if (!services_.menuUi && overlay_) {
        ownMenuUi_ = std::make_shared<OverlayConversationMenuUi>(overlay_, view_);
        services_.menuUi = ownMenuUi_.get();
    }
    ConversationRowsModel::Inputs inputs;
    inputs.translate = services_.basics.safeTranslate();
    QPointer<ManualUnreadNotifier> manual = services_.manualUnread;
    inputs.manualUnread = [manual](const QString& id) { return manual && manual->contains(id); };
    const std::function<bool(const QString&)> live = services_.liveCallIn;
    // The text is translated when a row asks for it, so refreshTiles() after a language change can
    // pick up the new wording. No value means no live call.
    inputs.liveCall = [this, live](const QString& id) -> std::optional<QString> {
        if (live && live(id))
            return t(QStringLiteral("group.callInProgress"));
        return std::nullopt;
    };
    Clock* clock = services_.clock;
    Translate translate = services_.basics.safeTranslate();
    // Gives an empty label when the clock or the translation is absent, so a page with partial
    // services still shows its rows.
    inputs.timeLabel = [clock, translate](qint64 ms) {
        return clock && translate ? timeFormat(ms, translate, *clock) : QString();
    };
    if (clock && services_.scheduler && !dayWatch_) {
        // The callback receives the time of the previous look. A clock stopped at that moment
        // reproduces each label as it read then, which gives the rows the old text to set against
        // the present one.
        dayWatch_ = std::make_unique<DayWatch>(*clock, *services_.scheduler,
                                               [this, clock, translate](qint64 previousLookMs) {
            const StoppedClock then(previousLookMs, clock->timeZone());
            rows_.refreshTimeLabels(
                [&](qint64 ms) { return translate ? timeFormat(ms, translate, then) : QString(); });
        });
        // A machine that slept through midnight wakes with the timer late:
        // the window coming back looks at the day at once.
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) {
                    if (state == Qt::ApplicationActive && dayWatch_)
                        dayWatch_->check();
                });
    }
    inputs.onlineShown =
        !services_.session || services_.session->state().config.chatInfo.online == 1;
    // Kept so that a later session change can alter the one flag and hand the whole set over
    // again.
    inputs_ = inputs;
    rows_.setInputs(inputs);
    rows_.setList(services_.list);

    if (services_.list) {
        // The two signals are treated differently: changed conversations go through updateFold(),
        // which stays silent when nothing the page shows as state has changed, while a changed
        // load state is always passed on. That way a new failure text reaches QML even if the
        // state was "failed" already.
        connect(services_.list, &ConversationListModel::conversationsChanged, this,
                [this] { updateFold(); });
        connect(services_.list, &ConversationListModel::loadStateChanged, this,
                &ConversationListPageModel::listChanged);
    }
    if (services_.manualUnread) {
        connect(services_.manualUnread, &StoredTextList::itemsChanged, this,
                [this] { rows_.refreshTiles(); });
    }
    if (services_.session) {
        connect(services_.session, &SessionStore::stateChanged, this,
                [this](const SessionState&, const SessionState& now) {
                    // The session changes for many reasons, and the rows get new inputs only when
                    // the online flag really flips. The signal below still goes out each time,
                    // since circleAvatar depends on the session too.
                    const bool shown = now.config.chatInfo.online == 1;
                    if (shown != inputs_.onlineShown) {
                        inputs_.onlineShown = shown;
                        rows_.setInputs(inputs_);
                    }
                    emit sessionChanged();
                });
    }
    if (services_.basics.i18n) {
        // The connection row's text is translated as well, so its signal is needed although the
        // connection itself is unchanged. The revision is raised first, so that listeners of
        // textsChanged read the new number.
        connect(services_.basics.i18n, &AppI18n::revisionChanged, this, [this] {
            ++revision_;
            rows_.refreshTiles();
            emit textsChanged();
            emit connectionChanged();
        });
    }
    if (services_.followSocket) {
        // Compares the derived row and not the raw status: two statuses that map to the same row
        // cause no signal. The row has to be read before status_ is overwritten.
        services_.followSocket(this, [this](WsStatus status) {
            const ConnectionRow before = connection();
            status_ = status;
            if (connection() != before)
                emit connectionChanged();
        });
    }
    if (services_.followLiveCalls)
        services_.followLiveCalls(this, [this] { liveCallsChanged(); });
    // Takes in the conversations the list holds already, as conversationsChanged reports only
    // later ones.
    updateFold();
    // QML read the texts while the page was being made, before the window's
    // translations were reachable from here: they are read again now.
    ++revision_;
    emit textsChanged();
    emit sessionChanged();
    emit connectionChanged();
}

// Counts the pinned conversations and works out the fold again. The old fold has to be taken
// before pinnedCount_ changes, because fold() is computed from that member. With isTop values 1,
// 0, 1 the count becomes 2. The rows are told whether to hide pinned ones before foldChanged goes
// out, so the page and the rows agree when QML reacts.
void ConversationListPageModel::updateFold()
{
    int pinned = 0;
    if (services_.list)
        for (const Conversation& c : services_.list->conversations())
            pinned += c.isTop == 1 ? 1 : 0;
    const PinnedFold before = fold();
    pinnedCount_ = pinned;
    rows_.setHidePinned(fold().hidePinned);
    if (fold() != before)
        emit foldChanged();
    // A list whose rows changed but not its state leaves the page's state
    // bindings alone (a burst changes the rows every frame).
    const QString state = listState();
    if (state != shownListState_) {
        shownListState_ = state;
        emit listChanged();
    }
}

// Computed on each call from the count and the user's toggle, so no stored copy can fall behind
// either of them.
PinnedFold ConversationListPageModel::fold() const
{
    return pinnedFoldOf(pinnedCount_, pinnedExpanded_);
}

// The order of the checks matters: a failure is tested before loaded(), so a failed first read
// shows as "failed" and not as endless loading. A missing list counts as loading. "empty" is
// reached only after a successful load.
QString ConversationListPageModel::listState() const
{
    if (!services_.list)
        return QStringLiteral("loading");
    if (!services_.list->failure().isEmpty())
        return QStringLiteral("failed");
    if (!services_.list->loaded())
        return QStringLiteral("loading");
    return services_.list->count() == 0 ? QStringLiteral("empty") : QStringLiteral("rows");
}

QString ConversationListPageModel::failureText() const
{
    return services_.list ? services_.list->failure() : QString();
}

bool ConversationListPageModel::empty() const
{
    return listState() == u"empty";
}

bool ConversationListPageModel::circleAvatar() const
{
    return services_.session && services_.session->state().setting.circleAvatar;
}

// An empty key means that the connection row has no text, and nothing is looked up.
QString ConversationListPageModel::connectionText() const
{
    const QString key = connectionRowTextKey(connection());
    return key.isEmpty() ? QString() : t(key);
}

QString ConversationListPageModel::t(const QString& key) const
{
    return services_.basics.text(key);
}

QString ConversationListPageModel::tr(const QString& key) const
{
    return t(key);
}

// Only the user's choice changes here. The count stays, so fold() can be asked again at once.
void ConversationListPageModel::toggleFold()
{
    pinnedExpanded_ = !pinnedExpanded_;
    rows_.setHidePinned(fold().hidePinned);
    emit foldChanged();
}

// Setting the flag before the sync starts keeps a second call from starting another one, even
// while the first is still running.
void ConversationListPageModel::firstFrameShown()
{
    if (synced_)
        return;
    synced_ = true;
    spawn(runRefresh(QStringLiteral("列表同步失败：")), kConversationListTag);
}

void ConversationListPageModel::refresh()
{
    spawn(runRefresh(QStringLiteral("下拉刷新失败：")), kConversationListTag);
}

// The first sync and the pull to refresh differ only in the line passed for a failure. Without a
// repository the signal still goes out, so a waiting refresh indicator can end.
QCoro::Task<> ConversationListPageModel::runRefresh(QString failureLine)
{
    OwnerGuard guard(this);
    if (services_.repo)
        co_await guard(syncLogged(services_.repo->syncFromServer(), kConversationListTag, failureLine));
    emit refreshFinished();
}

// The toast comes first and does not wait for the socket: it acknowledges the tap and says nothing
// about the outcome.
void ConversationListPageModel::reconnect()
{
    if (services_.basics.toast)
        services_.basics.toast(t(QStringLiteral("chat.reConnected")));
    if (services_.restartSocket)
        services_.restartSocket();
}

void ConversationListPageModel::openChat(const QString& conversationId)
{
    if (!conversationId.isEmpty())
        services_.basics.push(routeLocationOf(QStringLiteral("/message/chat"),
                                              {{QStringLiteral("id"), conversationId}}));
}

void ConversationListPageModel::liveCallsChanged()
{
    rows_.refreshLiveCalls();
}

// Returns a copy, so the caller can keep it across a wait while the list changes underneath.
std::optional<Conversation> ConversationListPageModel::conversation(const QString& id) const
{
    if (services_.list)
        for (const Conversation& c : services_.list->conversations())
            if (c.id == id)
                return c;
    return std::nullopt;
}

void ConversationListPageModel::showRowMenu(const QString& conversationId,
                                            const QPointF& scenePosition)
{
    spawn(runRowMenu(conversationId, scenePosition), kConversationListTag);
}

// The parameters are taken by value on purpose: showRowMenu() returns at the first suspension, and
// references to its arguments would dangle by the time the menu answers.
QCoro::Task<> ConversationListPageModel::runRowMenu(QString conversationId, QPointF scenePosition)
{
    const std::optional<Conversation> c = conversation(conversationId);
    if (!c || !services_.menuUi)
        co_return;
    // The menu object lives until its answer, even when the page goes first.
    const std::shared_ptr<ConversationMenuUi> hold = ownMenuUi_;
    QList<AppMenuItem<RowAction>> items;
    // The labels depend on the conversation as well as the action, so they are made from the copy
    // taken before the menu opens.
    for (RowAction action : rowMenuActions(*c))
        items.append({action, t(rowActionLabelKey(action, *c))});
    // Needed because the menu can stay open longer than the page lives; no member may be touched
    // after the wait until this pointer has been checked.
    QPointer<ConversationListPageModel> self(this);
    const std::optional<RowAction> chosen =
        co_await services_.menuUi->menu(std::move(items), scenePosition);
    // Nothing once the page is gone, the menu was dismissed or the
    // conversation left the list meanwhile (deleted elsewhere).
    if (!self || !chosen)
        co_return;
    // The actions work on this fresh copy, so flags that changed while the menu was open are taken
    // as they are now.
    const std::optional<Conversation> now = conversation(conversationId);
    if (!now)
        co_return;
    co_await apply(*chosen, *now);
}

// The pointers are copied to locals first, so the code after a wait can go on without reading
// members of a page that may be gone.
QCoro::Task<> ConversationListPageModel::apply(RowAction action, Conversation c)
{
    // The store's changes run to their end even if the page closes meanwhile;
    // the services outlive the page.
    ConversationRepository* repo = services_.repo;
    QPointer<ManualUnreadNotifier> manual = services_.manualUnread;
    QPointer<HiddenConversationsNotifier> hidden = services_.hidden;
    QPointer<ConversationListPageModel> self(this);
    switch (action) {
    case RowAction::markUnread:
        if (repo)
            co_await repo->markUnread(c.id);
        if (manual)
            co_await manual->mark(c.id);
        co_return;
    // Flips the pinned flag: 1 becomes 0 and any other value becomes 1.
    case RowAction::top:
        if (repo)
            co_await repo->setTop(c.id, c.isTop == 1 ? 0 : 1, c.isGroup);
        co_return;
    case RowAction::hide:
        if (hidden)
            co_await hidden->hide(c.id);
        co_return;
    // Flips the flag the other way round from the pinned one: 0 becomes 1 and any other value
    // becomes 0.
    case RowAction::notice:
        if (repo)
            co_await repo->setNotice(c.id, c.isNotice == 0 ? 1 : 0, c.isGroup);
        co_return;
    case RowAction::remove: {
        if (manual)
            co_await manual->clear(c.id);
        // Unlike the other cases, this one needs the page again after a wait, for the texts and
        // the menu object, so it stops when the page is gone.
        if (!self || !services_.menuUi)
            co_return;
        // Keeps the adapter alive while the question is open, even if the page and its own
        // reference go first.
        const std::shared_ptr<ConversationMenuUi> hold = ownMenuUi_;
        ConfirmOptions options;
        options.confirmLabel = t(QStringLiteral("common.ok"));
        options.cancelLabel = t(QStringLiteral("common.cancel"));
        options.danger = true;
        const bool confirmed =
            co_await services_.menuUi->confirm(t(QStringLiteral("chat.confirmDel")), options);
        // Uses only locals, so a confirmed deletion is carried out even if the page closed while
        // the dialog was open.
        if (confirmed && repo)
            co_await repo->remove(c.id, c.isGroup);
        co_return;
    }
    }
}

} // namespace tessaro
