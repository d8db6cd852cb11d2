/*
 * Gathers what the chat screen needs from its window into one ChatServices value. from() reads the
 * stores, repositories and platform services out of the container, then builds an overlay
 * presenter and wraps it in the functions for confirmations, menus, sheets and call permissions.
 * Those functions hold plain pointers to the presenter, which the keep field owns, so the struct
 * has to live as long as a task they started. t() translates through the same i18n the presenter
 * uses.
 */
#include "features/chat/chat_services.h"

#include "core/audio/voice_player_notifier.h"
#include "core/i18n/app_i18n.h"
#include "core/media/media_saver.h"
#include "core/platform/app_settings.h"
#include "core/platform/desktop_feature_flags.h"
#include "core/platform/desktop_window_service.h"
#include "core/platform/permission_gateway.h"
#include "core/platform/time_providers.h"
#include "core/platform/window_container.h"
#include "core/router/app_router.h"
#include "core/store/cleared_chats_store.h"
#include "core/store/credential_store.h"
#include "core/store/manual_unread_notifier.h"
#include "core/store/session_store.h"
#include "core/ui/dialog_presenter.h"
#include "core/ui/notice_bus.h"
#include "core/ui/overlay_presenter.h"
#include "core/ui/permission_gate.h"
#include "core/ui/window_link_opener.h"
#include "data/repo/chat_background_repository.h"
#include "data/repo/conversation_repository.h"
#include "data/repo/emoji_repository.h"
#include "data/repo/message_repository.h"
#include "data/repo/message_sender.h"
#include "domain/group_call/group_call_presence_tracker.h"
#include "features/chat/chat_call_entry.h"
#include "features/chat/chat_forward_picker.h"
#include "features/chat/chat_info_panel_flag.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

namespace tessaro {
namespace {

// The gate lives in this frame for the whole ask, as it must.
QCoro::Task<bool> askCallPermissions(PermissionGateway* gateway, OverlayPresenter* overlay,
                                     AppI18n* i18n, QPointer<QQuickItem> context, bool video)
{
    // Declared before the gate that is given it, so it is destroyed after the gate.
    OverlayDialogPresenter dialogs(*overlay, context);
    PermissionGate gate(*gateway, dialogs, *i18n, [] { return openAppSettings(); },
                        [context] { return !context.isNull(); });
    // Waiting here, instead of passing the inner task on from a plain function, keeps dialogs and
    // gate alive until the answer is in.
    co_return co_await gate.ensureCallPermissions(video);
}

} // namespace

ChatServices ChatServices::from(WindowContainer& c)
{
    // Most fields become plain pointers to objects the container hands out by reference, so the
    // result must not outlive them.
    ChatServices s;
    s.conversations = &c.read(conversationRepositoryProvider);
    s.messages = &c.read(messageRepositoryProvider);
    s.sender = &c.read(messageSenderProvider);
    s.emoji = &c.read(emojiRepositoryProvider);
    s.session = &c.read(sessionStoreProvider);
    s.manualUnread = &c.read(manualUnreadProvider);
    s.cleared = &c.read(clearedChatsStoreProvider);
    s.i18n = &c.read(appI18nProvider);
    s.clock = &c.read(clockProvider);
    s.scheduler = &c.read(schedulerProvider);
    s.router = &c.read(appRouterProvider);
    s.notices = &c.read(noticeBusProvider);
    s.forwardPicker = &c.read(chatForwardPickerProvider);
    s.calls = &c.read(chatCallEntryProvider);
    s.groupCalls = &c.read(groupCallPresenceTrackerProvider);
    s.infoPanel = &c.read(chatInfoPanelProvider);
    s.credentials = &c.read(credentialStoreProvider);
    s.media = &c.read(mediaSaverProvider);
    s.voice = &c.read(voicePlayingProvider);
    s.backgrounds = &c.read(chatBackgroundRepositoryProvider);
    s.windows = &c.read(desktopWindowServiceProvider);
    s.desktopFeatures = c.read(desktopFeaturesProvider);

    // The same way as every other link of the window: on the desktop an
    // official address goes straight to the web window.
    WindowContainer* container = &c;
    // The closure keeps the container's address, so a link can be opened only while that window
    // container exists.
    s.openLink = [container](const QString& address) { openWindowLink(*container, address); };
    s.setClipboard = [](const QString& text) {
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->setText(text);
    };
    // Built after the reads above because it dereferences s.i18n and s.scheduler.
    auto presenter = std::make_shared<OverlayPresenter>(*s.i18n, *s.scheduler);
    presenter->setDesktopFeatures(s.desktopFeatures);
    // A shared_ptr<void> still runs the presenter's own deleter, so the header can do without its
    // type. The lambdas below capture the raw pointer: a function copied out of the struct does
    // not keep the presenter alive by itself.
    s.keep = presenter;
    OverlayPresenter* overlay = presenter.get();
    // Plain lambdas handing back the presenter's own tasks: no coroutine frame
    // holds on to a capture.
    s.confirm = [overlay](QQuickItem* context, QString message) {
        ConfirmOptions options;
        options.danger = true;
        return overlay->showVelicConfirm(context, std::move(message), options);
    };
    s.menu = [overlay](QQuickItem* context, QPointF at, QList<AppMenuItem<QString>> items) {
        return overlay->showAppContextMenu(context, at, std::move(items));
    };
    PermissionGateway* gateway = &c.read(permissionGatewayProvider);
    AppI18n* i18n = s.i18n;
    // The raw context turns into a QPointer parameter in the coroutine's frame, so an item
    // destroyed during the ask reads as null there instead of dangling.
    s.callPermissions = [gateway, overlay, i18n](QQuickItem* context, bool video) {
        return askCallPermissions(gateway, overlay, i18n, context, video);
    };
    s.sheet = [overlay](QQuickItem* context, QQmlComponent* content) {
        return overlay->showAppSheet(context, content, QColor(Qt::white));
    };
    return s;
}

QString ChatServices::t(const QString& key, const TranslateParams& params) const
{
    // Until the translations are loaded, or without an i18n, the caller gets the key itself back.
    return i18n && i18n->isLoaded() ? i18n->t(key, params) : key;
}

} // namespace tessaro
