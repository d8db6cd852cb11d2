/*
 * Runs the group-call page: it opens the call, mirrors its state for the view and takes the page
 * away when the call ends. open() checks the conversation id, subscribes to changes and starts
 * openRequest(), which asks for permissions and joins. After that refresh() is the single path by
 * which state comes in, called by the watch, the ticker and language changes; it updates the
 * stage, the member rows and the ticker before announcing the change. The flags openStarted_,
 * opened_, leaving_ and closed_ decide which of these steps may still happen.
 */
#include "features/group_call/group_call_page_model.h"

#include "core/i18n/app_i18n.h"
#include "core/platform/window_container.h"
#include "core/ui/overlay_presenter.h"
#include "core/util/call_format.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "features/conversations/screen_basics.h"
#include "features/group_call/group_call_page_texts.h"
#include "features/group_call/group_call_route.h"

namespace tessaro {

namespace {

GroupCallControlFacts controlFactsOf(const GroupCallScreenState& s)
{
    // Filled by position, so the order must follow the fields of GroupCallControlFacts.
    return {s.phase, s.micOn, s.screenSharing, s.otherSharing, s.canShareScreen};
}

} // namespace

GroupCallPageModel::GroupCallPageModel(QObject* parent)
    : QObject(parent), stage_(new GroupCallStageModel(this)),
      members_(new GroupCallMembersModel(this))
{
}

GroupCallPageModel::~GroupCallPageModel()
{
    close();
}

// closePage is called at most once, and only if open() got past its checks; a refused page has
// nothing to close. closed_ is set before the call, so a refresh() set off by it neither leaves
// again nor restarts the ticker.
void GroupCallPageModel::close()
{
    ticker_.reset();
    // Leaving the page in any way but the hang-up keeps the call running.
    if (openStarted_ && !closed_ && services_.closePage) {
        closed_ = true;
        services_.closePage(groupId_);
    }
}

void GroupCallPageModel::setServices(GroupCallPageServices services)
{
    services_ = std::move(services);
    ++revision_;
    emit changed();
}

void GroupCallPageModel::setGroupId(const QString& id)
{
    if (groupId_ == id)
        return;
    groupId_ = id;
    emit identityChanged();
}

void GroupCallPageModel::setGroupName(const QString& name)
{
    if (groupName_ == name)
        return;
    groupName_ = name;
    emit identityChanged();
}

void GroupCallPageModel::setRouteKey(const QString& key)
{
    if (routeKey_ == key)
        return;
    routeKey_ = key;
    emit identityChanged();
}

void GroupCallPageModel::setWide(bool wide)
{
    if (wide_ == wide)
        return;
    // controls() and minimizeVisible() depend on the layout, hence the signal.
    wide_ = wide;
    emit changed();
}

void GroupCallPageModel::setView(QQuickItem* view)
{
    if (view_ == view)
        return;
    view_ = view;
    // A page made by QML takes its window's services.
    if (view && !services_.state) {
        if (WindowContainer* container = detail::windowContainerOf(view)) {
            try {
                setServices(GroupCallPageServices::from(*container));
                // Member rows hold texts translated when they were made, so a language change
                // needs a full refresh(), not just a signal.
                connect(&container->read(appI18nProvider), &AppI18n::revisionChanged, this, [this] {
                    ++revision_;
                    refresh();
                });
            } catch (const std::exception& e) {
                logEvent(u"[群通话]", QStringLiteral("群通话页接不上窗口：") + QString::fromUtf8(e.what()));
            }
        }
    }
    emit viewChanged();
}

Translate GroupCallPageModel::translator() const
{
    if (services_.translate)
        return services_.translate;
    // Without a translator the key itself is shown, so callers can use the result without a check.
    return [](const QString& key, const TranslateParams&) { return key; };
}

QString GroupCallPageModel::t(const QString& key, const TranslateParams& params) const
{
    return translator()(key, params);
}

QString GroupCallPageModel::tr(const QString& key) const
{
    return t(key);
}

// Can be called again: before the services are there it changes nothing, and once started or
// refused it returns at once.
void GroupCallPageModel::open()
{
    if (openStarted_ || refused_ || !services_.state)
        return;
    if (!isGroupCallConversation(groupId_)) {
        refuse();
        return;
    }
    openStarted_ = true;
    if (services_.watch && !watching_) {
        watching_ = true;
        // The callback is held outside the page, so it checks that the page still exists.
        const QPointer<GroupCallPageModel> self(this);
        services_.watch(this, [self] {
            if (self)
                self->refresh();
        });
    }
    // Shows a call that is already running at once, before the request finishes. opened_ is still
    // false here, so having no state yet does not count as the call's end.
    refresh();
    spawn(openRequest(), QStringLiteral("group call page open"));
    if (services_.withdrawInvitation)
        services_.withdrawInvitation();
}

void GroupCallPageModel::refuse()
{
    logEvent(u"[群通话]", QStringLiteral("群通话页的会话 id 不是群会话，不进通话：") + groupId_);
    // refused_ blocks later open() calls, and leaving_ keeps back() and hangup() from removing the
    // page a second time.
    refused_ = true;
    leaving_ = true;
    if (services_.toast)
        services_.toast(t(QStringLiteral("group.callFailed")));
    leaveAfterThisTurn();
}

void GroupCallPageModel::firstFrameShown()
{
    // A frame reported before open() is not counted, so joinedRoom can still follow a later one.
    if (firstFrame_ || !openStarted_)
        return;
    firstFrame_ = true;
    if (services_.joinedRoom)
        services_.joinedRoom(groupId_);
}

QCoro::Task<> GroupCallPageModel::openRequest()
{
    const OwnerGuard guard(this);
    // A call already running for this group skips the permission question. Without a permissions
    // service the answer counts as yes.
    if (!services_.state(groupId_)) {
        const bool allowed =
            services_.permissions ? co_await guard(services_.permissions(view_)) : true;
        if (!allowed) {
            leaveOnce();
            co_return;
        }
    }
    if (services_.openPage)
        co_await guard(services_.openPage(groupId_, groupName_));
    // From here on a missing state means the call is over. If openPage leaves no state behind, the
    // refresh() below already sends the page away.
    opened_ = true;
    refresh();
}

// Reads the state afresh instead of patching the old one. Without a state the member rows are
// emptied, while stage_ keeps what it last got.
void GroupCallPageModel::refresh()
{
    state_ = services_.state ? services_.state(groupId_) : std::nullopt;
    if (state_) {
        const Translate translate = translator();
        stage_->update(*state_, translate);
        QList<GroupCallMemberRow> rows;
        for (const GroupCallScreenMember& m : state_->members)
            rows << groupCallMemberRowOf(m, translate);
        members_->setRows(rows);
    } else {
        members_->setRows({});
        if (opened_ && !leaving_ && !closed_) {
            // The call ended elsewhere (the mini bar, a one-to-one call,
            // signing out): the page goes, once, after this frame.
            leaving_ = true;
            leaveAfterThisTurn();
        }
    }
    evaluateTicker();
    emit changed();
}

// A delay of 0 puts the leave into a later turn of the scheduler; with no scheduler it happens
// immediately. The page may be gone by then, hence the guarded pointer.
void GroupCallPageModel::leaveAfterThisTurn()
{
    // Not from within the router's push or the frame being drawn.
    const QPointer<GroupCallPageModel> self(this);
    if (services_.scheduler)
        services_.scheduler->schedule(0, [self] {
            if (self)
                self->leaveOnce();
        });
    else
        leaveOnce();
}

// Keeps no flag of its own: refresh(), hangup() and back() check leaving_ before coming here. The
// pop is the fallback for a page without a route key.
void GroupCallPageModel::leaveOnce()
{
    // The page takes itself away, not whatever is on top: when another
    // group's page ended this call, that page lies over this one and stays.
    if (!routeKey_.isEmpty() && services_.removePage)
        services_.removePage(routeKey_);
    else if (services_.canPop && services_.canPop())
        services_.pop();
}

// Keeps the ticker running just while the call is joined. Its ticks call refresh(), which moves
// the elapsed time on even when the watch reports nothing.
void GroupCallPageModel::evaluateTicker()
{
    if (closed_) {
        ticker_.reset();
        return;
    }
    if (!opened_)
        return;
    const bool joined = state_ && state_->phase == SfuRoomPhase::joined;
    if (!joined || !services_.scheduler) {
        ticker_.reset();
        return;
    }
    // refresh() also arrives here from the tick itself; replacing a running timer would restart
    // its interval each time.
    if (ticker_ && ticker_->running())
        return;
    ticker_ = std::make_unique<SfuPeriodicTimer>(*services_.scheduler);
    const QPointer<GroupCallPageModel> self(this);
    ticker_->start(kTickMs, [self] {
        if (self)
            self->refresh();
    });
}

// No state means the call is not there yet or already over, and both show the spinner.
QString GroupCallPageModel::presentation() const
{
    if (!state_)
        return QStringLiteral("spinner");
    return state_->inPip ? QStringLiteral("pip") : QStringLiteral("layout");
}

QString GroupCallPageModel::subtitle() const
{
    if (!state_)
        return {};
    // Not joining: the call runs, on the user's other device.
    if (state_->movedAway)
        return t(QStringLiteral("group.callMovedAwayShort"));
    return groupCallSubtitle(state_->phase, int(state_->inCallMembers().size()),
                             state_->elapsedSeconds, translator());
}

bool GroupCallPageModel::micWarning() const
{
    return state_ &&
           groupCallMicWarning(state_->phase, state_->micPublished, state_->micPublishPending);
}

QString GroupCallPageModel::micWarningText() const
{
    return t(QStringLiteral("group.callMicNotPublished"));
}

QString GroupCallPageModel::joiningText() const
{
    return t(QStringLiteral("group.callJoining"));
}

// Built anew from the current state on each call, so control() and press() see the same enabled
// flags as a fresh drawing would.
QVariantList GroupCallPageModel::controls() const
{
    QVariantList list;
    if (!state_)
        return list;
    for (const GroupCallControl& c : groupCallControls(controlFactsOf(*state_), wide_, translator()))
        list << c.toMap();
    return list;
}

QVariantMap GroupCallPageModel::control(const QString& key) const
{
    for (const QVariant& c : controls()) {
        const QVariantMap map = c.toMap();
        if (map.value(QStringLiteral("key")).toString() == key)
            return map;
    }
    return {};
}

// Offered on the narrow layout alone, for a joined or rebuilding call, and only where
// picture-in-picture is available.
bool GroupCallPageModel::minimizeVisible() const
{
    return !wide_ && state_ &&
           (state_->phase == SfuRoomPhase::joined || state_->phase == SfuRoomPhase::rebuilding) &&
           services_.pipAvailable && services_.pipAvailable();
}

QString GroupCallPageModel::membersTitle() const
{
    return groupCallMembersTitle(state_ ? int(state_->inCallMembers().size()) : 0, translator());
}

bool GroupCallPageModel::pipVideo() const
{
    return state_ && state_->inPip && !state_->screenStream.isNull();
}

// Null unless pipVideo() holds, so the view gets a stream only in picture-in-picture with a shared
// screen.
CallMediaStream* GroupCallPageModel::pipStream() const
{
    return pipVideo() ? state_->screenStream.data() : nullptr;
}

// The first match wins: one's own sharing, then the time, then the number of people. The time is
// tested before the phase, so a call with 65 seconds on it shows them even when it is not joined.
QString GroupCallPageModel::pipText() const
{
    if (!state_)
        return {};
    if (state_->screenSharing)
        return t(QStringLiteral("call.sharingNotice"));
    if (state_->elapsedSeconds >= 1)
        return formatCallDuration(state_->elapsedSeconds);
    if (state_->phase == SfuRoomPhase::joined)
        return groupCallPeopleLine(int(state_->inCallMembers().size()), 0, translator());
    return t(QStringLiteral("group.callJoining"));
}

// Looks the control up again instead of trusting the button as drawn: a press that arrives after
// the control was disabled or removed does nothing. An unknown key finds an empty map and ends
// here too.
void GroupCallPageModel::press(const QString& key)
{
    const QVariantMap c = control(key);
    if (c.isEmpty() || !c.value(QStringLiteral("enabled")).toBool())
        return;
    if (key == u"group-call-members") {
        emit membersSheetRequested();
    } else if (key == u"group-call-mic") {
        if (services_.toggleMicrophone)
            services_.toggleMicrophone(groupId_);
    } else if (key == u"group-call-screen") {
        spawn(shareScreen(), QStringLiteral("group call share"));
    } else if (key == u"group-call-hangup") {
        hangup();
    }
}

QCoro::Task<> GroupCallPageModel::shareScreen()
{
    if (!state_ || !services_.toggleScreenShare)
        co_return;
    // Stopping one's own share, or asking while someone else shares (the
    // controller answers that the screen is taken), needs no source.
    if (state_->screenSharing || state_->otherSharing) {
        services_.toggleScreenShare(groupId_, std::nullopt, false);
        co_return;
    }
    if (!services_.pickScreen)
        co_return;
    const OwnerGuard guard(this);
    // The picker can stay open for long, so the wait goes through the guard. No choice means
    // nothing is toggled.
    const std::optional<ScreenShareChoice> choice = co_await guard(services_.pickScreen(view_));
    if (!choice)
        co_return;
    services_.toggleScreenShare(groupId_, choice->sourceId, choice->withAudio);
}

void GroupCallPageModel::retry()
{
    if (state_ && state_->phase == SfuRoomPhase::failed && services_.retry)
        services_.retry(groupId_);
}

void GroupCallPageModel::hangup()
{
    if (leaving_)
        return;
    // Set before end(), because the state may vanish during that call; refresh() would otherwise
    // schedule a second leave.
    leaving_ = true;
    if (services_.end)
        services_.end();
    leaveOnce();
}

// Removes the page without ending the call.
void GroupCallPageModel::back()
{
    // A hang-up or the call's end already takes the page away.
    if (leaving_)
        return;
    leaveOnce();
}

void GroupCallPageModel::openDiagnostics()
{
    if (!state_)
        return;
    if (services_.diagnostics)
        services_.diagnostics(view_, groupId_);
    emit diagnosticsRequested();
}

void GroupCallPageModel::minimize()
{
    // Checks the conditions again, since they may have changed after the button was drawn.
    if (minimizeVisible() && services_.minimizeToPip)
        services_.minimizeToPip(groupId_);
}

} // namespace tessaro
