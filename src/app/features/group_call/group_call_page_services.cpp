// The group-call page's services over its window: the session host, the
// running call's controller, the presence tracker, the router, the
// permission gate and the screen share picker.

#include "features/group_call/group_call_page_model.h"

#include "core/i18n/app_i18n.h"
#include "core/notify/message_notification_presenter.h"
#include "core/platform/app_settings.h"
#include "core/platform/desktop_feature_flags.h"
#include "core/platform/permission_gateway.h"
#include "core/platform/time_providers.h"
#include "core/platform/window_container.h"
#include "core/router/app_router.h"
#include "core/ui/dialog_presenter.h"
#include "core/ui/overlay_presenter.h"
#include "core/ui/permission_gate.h"
#include "core/util/spawn.h"
#include "domain/group_call/group_call_controller.h"
#include "domain/group_call/group_call_presence_tracker.h"
#include "domain/group_call/group_call_session.h"
#include "domain/group_call/group_call_session_host.h"
#include "features/call/screen_share_picker_provider.h"
#include "features/conversations/screen_basics.h"

namespace tessaro {
namespace {

const QString kGroupCallPageTag = QStringLiteral("[群通话]");

// Arguments are taken by value so the coroutine frame keeps them: the shared overlay stays alive
// while a dialog is open, even if the page's services are gone by then. The gateway and the
// translations are plain pointers and must outlive the wait.
QCoro::Task<bool> askMicrophone(PermissionGateway* gateway, std::shared_ptr<OverlayPresenter> overlay,
                                AppI18n* i18n, QPointer<QQuickItem> context)
{
    OverlayDialogPresenter dialogs(*overlay, context);
    // The gate gets a check it can call to ask whether the page's view still exists. The QPointer
    // turns null by itself when the view is destroyed.
    PermissionGate gate(*gateway, dialogs, *i18n, [] { return openAppSettings(); },
                        [context] { return !context.isNull(); });
    co_return co_await gate.ensureCallPermissions(false);
}

// Turns a task that yields a session into one that yields nothing, which is the type openPage
// promises. The task is moved into this frame, which owns it until it finishes, and an exception
// from it still reaches whoever awaits.
QCoro::Task<> joined(QCoro::Task<GroupCallSession*> opening)
{
    co_await std::move(opening);
}

// The controller of the running call of that conversation, or none.
GroupCallController* controllerOf(GroupCallSessionHost* host, const QString& id)
{
    // Asking by id is what keeps retry, microphone, sharing and minimizing to the page's own call:
    // no session for that id means a null controller, and the callers then do nothing.
    GroupCallSession* session = host ? host->sessionFor(id) : nullptr;
    return session ? &session->controller() : nullptr;
}

} // namespace

// Flattens the session's view into a value the page can keep between two notifications. It has to
// be taken again after each change, since nothing here updates it.
GroupCallScreenState groupCallScreenStateOf(const GroupCallSession& session)
{
    const GroupCallView& v = session.view();
    GroupCallScreenState s;
    s.phase = v.phase;
    s.members = v.members;
    s.activeSpeaker = v.activeSpeaker;
    // Without shared media the user id and the stream keep their defaults, so both are set
    // together or not at all.
    if (v.screenMedia) {
        s.screenUserId = v.screenMedia->userId;
        s.screenStream = v.screenMedia->stream;
    }
    s.micOn = v.micOn;
    s.micPublished = v.micPublished;
    s.micPublishPending = v.micPublishPending;
    s.otherSharing = v.sharer.has_value();
    s.screenSharing = v.screenSharing;
    s.canShareScreen = v.canShareScreen;
    s.inPip = v.inPip;
    s.error = v.error;
    s.movedAway = v.movedAway;
    // Whole seconds, cut rather than rounded: 65999 ms gives 65, and 999 ms gives 0, for which the
    // header shows no time yet.
    s.elapsedSeconds = session.elapsedMs() / 1000;
    return s;
}

GroupCallPageServices GroupCallPageServices::from(WindowContainer& c)
{
    GroupCallPageServices s;
    AppI18n* i18n = &c.read(appI18nProvider);
    // Falls back to the key itself while the translations are gone or not loaded, and also when
    // the lookup throws, so a binding gets some text instead of an exception.
    s.translate = [i18n = QPointer<AppI18n>(i18n)](const QString& key,
                                                   const TranslateParams& params) {
        if (!i18n || !i18n->isLoaded())
            return key;
        try {
            return i18n->t(key, params);
        } catch (const std::exception&) {
            return key;
        }
    };
    s.scheduler = &c.read(schedulerProvider);
    GroupCallSessionHost* host = &c.read(groupCallSessionProvider);
    // The closures below hold the host weakly. Once it is destroyed, state reports no call and the
    // other operations on it do nothing.
    const QPointer<GroupCallSessionHost> h = host;
    s.state = [h](const QString& id) -> std::optional<GroupCallScreenState> {
        GroupCallSession* session = h ? h->sessionFor(id) : nullptr;
        if (!session)
            return std::nullopt;
        return groupCallScreenStateOf(*session);
    };
    s.watch = [h](QObject* context, std::function<void()> changed) {
        // Passing context as the receiver makes Qt drop the connection when it is destroyed, so
        // the callback cannot run for a page that is gone.
        if (h)
            QObject::connect(h, &GroupCallSessionHost::changed, context, std::move(changed));
    };
    // One presenter serves both the permission dialogs and the page's own sheets. The permissions
    // closure and the overlays field share its ownership.
    auto overlay = std::make_shared<OverlayPresenter>(*i18n, *s.scheduler);
    overlay->setDesktopFeatures(c.read(desktopFeaturesProvider));
    PermissionGateway* gateway = &c.read(permissionGatewayProvider);
    s.permissions = [gateway, overlay, i18n](QQuickItem* view) {
        return askMicrophone(gateway, overlay, i18n, view);
    };
    // This lambda is no coroutine itself: it only hands back a task, so its captures need not
    // survive a suspension. With the host gone the task completes at once.
    s.openPage = [h](QString id, QString name) -> QCoro::Task<> {
        if (!h)
            return []() -> QCoro::Task<> { co_return; }();
        return joined(h->openPage(std::move(id), std::move(name)));
    };
    s.closePage = [h](const QString& id) {
        if (h)
            h->closePage(id);
    };
    s.end = [h] {
        // The task is handed to spawn because the caller does not wait, and the tag goes with it.
        // The same holds for the other spawned operations.
        if (h)
            spawn(h->end(), kGroupCallPageTag);
    };
    s.retry = [h](const QString& id) {
        if (GroupCallController* controller = controllerOf(h, id))
            spawn(controller->start(), kGroupCallPageTag);
    };
    s.toggleMicrophone = [h](const QString& id) {
        if (GroupCallController* controller = controllerOf(h, id))
            spawn(controller->toggleMicrophone(), kGroupCallPageTag);
    };
    s.toggleScreenShare = [h](const QString& id, std::optional<QString> sourceId, bool withAudio) {
        if (GroupCallController* controller = controllerOf(h, id))
            spawn(controller->toggleScreenShare(std::move(sourceId), withAudio), kGroupCallPageTag);
    };
    // The desktop has no picture-in-picture.
    s.pipAvailable = [] { return false; };
    s.minimizeToPip = [h](const QString& id) {
        if (GroupCallController* controller = controllerOf(h, id))
            controller->minimizeToPip();
    };
    // The tracker, the notification presenter, the picker and the router are captured as plain
    // pointers, so these closures may only be called while those objects live.
    GroupCallPresenceTracker* presence = &c.read(groupCallPresenceProvider);
    s.joinedRoom = [presence](const QString& id) { presence->onJoinedRoom(id); };
    MessageNotificationPresenter* notifications = &c.read(messageNotificationPresenterProvider);
    s.withdrawInvitation = [notifications] {
        spawn(notifications->cancelGroupCallRing(), kGroupCallPageTag);
    };
    ScreenSharePickerFunction* picker = &c.read(screenSharePickerProvider);
    s.pickScreen = [picker, translate = s.translate](QQuickItem* view) {
        return (*picker)(view, translate, true);
    };
    AppRouter* router = &c.read(appRouterProvider);
    s.canPop = [router] { return router->canPop(); };
    s.pop = [router] { router->pop(); };
    // With any other kind of router removePage stays an empty function, so a caller must test it
    // before calling.
    if (auto* stack = dynamic_cast<StackRouter*>(router)) {
        s.removePage = [stack = QPointer<StackRouter>(stack)](const QString& key) {
            // The router's key is a number in text form. The flag matters because toULongLong also
            // returns 0 for text such as "abc", which would otherwise be taken for page 0.
            bool number = false;
            const quint64 at = key.toULongLong(&number);
            if (stack && number)
                stack->remove(at);
        };
    }
    const ScreenBasics basics = ScreenBasics::from(c);
    s.toast = basics.toast;
    s.overlays = overlay;
    return s;
}

} // namespace tessaro
