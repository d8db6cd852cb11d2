/*
 * Collects what the people pages need from their window, gives them ways to question the user, and
 * loads one user's details. from() leaves the asks and callPermissions empty; askThrough() fills
 * them for one page and has to run before that page asks anything. The functions it stores hold
 * weak pointers to the presenter and the view, and answer with nothing or false when either has
 * gone. loadUserDetail() writes into state held by the page, where a rising request number decides
 * whose answer counts.
 */
#include "features/people/people_services.h"

#include "core/i18n/app_i18n.h"
#include "core/net/api_client.h"
#include "core/net/api_exception.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/platform/desktop_feature_flags.h"
#include "core/platform/permission_gateway.h"
#include "core/platform/app_settings.h"
#include "core/platform/time_providers.h"
#include "core/platform/window_container.h"
#include "core/router/app_router.h"
#include "core/store/credential_store.h"
#include "core/store/session_store.h"
#include "core/ui/dialog_presenter.h"
#include "core/ui/overlay_presenter.h"
#include "core/ui/permission_gate.h"
#include "data/repo/contact_repository.h"
#include "data/repo/contact_list_model.h"
#include "data/repo/conversation_repository.h"
#include "data/repo/search_repository.h"
#include "domain/group/group_admin_provider.h"
#include "features/chat/chat_call_entry.h"
#include "features/group_admin/no_speak_sheet_state.h"

#include <QColor>
#include <QDesktopServices>
#include <QQmlEngine>
#include <QQuickItem>

namespace tessaro {
namespace {

// The gate lives in this frame for the whole ask, as it must.
QCoro::Task<bool> askUserCallPermissions(PermissionGateway* gateway,
                                     QPointer<OverlayPresenter> overlay, AppI18n* i18n,
                                     QPointer<QQuickItem> context, bool video)
{
    // Without a presenter or a view nobody can be asked, which counts as a refusal.
    if (!overlay || !context)
        co_return false;
    OverlayDialogPresenter dialogs(*overlay, context);
    // The last argument lets the gate find out whether the view still exists.
    PermissionGate gate(*gateway, dialogs, *i18n, [] { return openAppSettings(); },
                        [context] { return !context.isNull(); });
    co_return co_await gate.ensureCallPermissions(video);
}

QCoro::Task<std::optional<QVariant>> showSheet(QPointer<OverlayPresenter> overlay,
                                               QPointer<QQuickItem> view,
                                               QPointer<QQmlComponent> content)
{
    // A sheet component that the page did not supply ends here too, so its question simply gets no
    // answer.
    if (!overlay || !view || !content)
        co_return std::nullopt;
    co_return co_await overlay->showAppSheet(view.data(), content.data(), QColor(Qt::white));
}

// A sheet that closes with true or false; anything else is nothing.
QCoro::Task<std::optional<bool>> askFlag(QPointer<OverlayPresenter> overlay,
                                         QPointer<QQuickItem> view,
                                         QPointer<QQmlComponent> content)
{
    const std::optional<QVariant> answer = co_await showSheet(overlay, view, content);
    // The type is checked because toBool() would also convert other values: the string "cancel"
    // would become true.
    if (!answer || answer->typeId() != QMetaType::Bool)
        co_return std::nullopt;
    co_return answer->toBool();
}

} // namespace

const Provider<FriendDataResults> friendDataResultsProvider{
    QStringLiteral("friendDataResults"),
    [](WindowContainer&) { return std::make_unique<FriendDataResults>(); }};

PeopleServices PeopleServices::from(WindowContainer& c)
{
    PeopleServices s;
    s.contacts = &c.read(contactRepositoryProvider);
    s.conversations = &c.read(conversationRepositoryProvider);
    s.groups = &c.read(groupAdminRepositoryProvider);
    s.search = &c.read(searchRepositoryProvider);
    s.groupList = &c.read(groupListProvider);
    s.friendList = &c.read(friendListProvider);
    ApiClient* api = &c.read(apiClientProvider);
    // This and the router and credential functions below capture plain pointers read from the
    // container, so they must not be called once those objects are gone.
    s.notifyError = [api](const ApiException& failure) { api->notifyError(failure); };
    s.session = &c.read(sessionStoreProvider);
    s.clock = &c.read(clockProvider);
    s.calls = &c.read(chatCallEntryProvider);
    s.friendResults = &c.read(friendDataResultsProvider);
    s.basics = ScreenBasics::from(c);
    AppRouter* router = &c.read(appRouterProvider);
    s.pop = [router] { router->pop(); };
    s.replace = [router](const QString& location) { router->replace(location); };
    s.previewImages = [router](QStringList refs, int index) {
        // The map's keys become the page's inputs, so they have to match the names
        // ImagePreviewPage expects.
        router->pushPage(QStringLiteral("ImagePreviewPage"),
                         {{QStringLiteral("refs"), refs}, {QStringLiteral("index"), index}});
    };
    CredentialStore* credentials = &c.read(credentialStoreProvider);
    s.remindFullScreen = [credentials] { return remindFullScreenBeforeCall(*credentials); };
    s.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return s;
}

void PeopleServices::askThrough(WindowContainer& c, QObject* engineChild, const PeopleSheets& sheets)
{
    AppI18n* i18n = &c.read(appI18nProvider);
    // Owned by the engine, so a sheet still open when the page goes answers
    // into a presenter that exists.
    QPointer<OverlayPresenter> overlay =
        new OverlayPresenter(*i18n, c.read(schedulerProvider), qmlEngine(engineChild));
    overlay->setDesktopFeatures(c.read(desktopFeaturesProvider));
    PermissionGateway* gateway = &c.read(permissionGatewayProvider);
    // Taken out of sheets by value, since sheets is only a reference for this call while the
    // functions below run later.
    const QPointer<QQuickItem> view = sheets.view;
    // The lambda is not a coroutine itself. It passes its captures by value to one, so the running
    // ask keeps its own copies.
    callPermissions = [gateway, overlay, i18n, view](bool video) {
        return askUserCallPermissions(gateway, overlay, i18n, view, video);
    };
    asks.callType = [overlay, view, content = sheets.callType] {
        return askFlag(overlay, view, content);
    };
    asks.deleteFriend = [overlay, view, content = sheets.deleteFriend] {
        return askFlag(overlay, view, content);
    };
    asks.removeMember = [overlay, view, content = sheets.removeMember] {
        return askFlag(overlay, view, content);
    };
    // initial and message are taken by value, so they live in the coroutine's frame for as long as
    // the prompt is open.
    asks.text = [overlay, view](QString initial,
                                QString message) -> QCoro::Task<std::optional<QString>> {
        if (!overlay || !view)
            co_return std::nullopt;
        co_return co_await overlay->showTextPrompt(view.data(), initial, message);
    };
    asks.confirm = [overlay, view](QString message) -> QCoro::Task<bool> {
        if (!overlay || !view)
            co_return false;
        co_return co_await overlay->showVelicConfirm(view.data(), message);
    };
    QPointer<QQmlComponent> noSpeak = sheets.noSpeak;
    asks.noSpeak = [overlay, view, noSpeak](qint64 days, bool muted)
        -> QCoro::Task<std::optional<std::optional<NoSpeakChoice>>> {
        if (!overlay || !view || !noSpeak)
            co_return std::nullopt;
        // The same sheet and choice as on the group members page; the sheet
        // reads the choice from its view while it is open.
        QPointer<NoSpeakSheetState> choice = new NoSpeakSheetState(days, muted, view.data());
        // This has to be set before the sheet opens, or the sheet would find no choice to show or
        // change.
        view->setProperty("noSpeakChoice", QVariant::fromValue<QObject*>(choice.data()));
        const std::optional<QVariant> closed = co_await showSheet(overlay, view, noSpeak);
        // choice is a child of the view and can be deleted with it while the sheet is open. The
        // QPointer is then null and the question counts as unanswered.
        const std::optional<NoSpeakSheetResult> result =
            choice ? choice->resultOf(closed) : std::nullopt;
        // The property is cleared before the choice is deleted, so QML cannot reach an object that
        // is about to go.
        if (view)
            view->setProperty("noSpeakChoice", QVariant::fromValue<QObject*>(nullptr));
        if (choice)
            choice->deleteLater();
        if (!result)
            co_return std::nullopt;
        // This inner choice may itself be empty, which is still an answer: lift the mute. The
        // return above means that no answer was given at all.
        co_return result->choice;
    };
}

QCoro::Task<> loadUserDetail(QObject* owner, UserDetailLoad& state, ContactRepository* contacts,
                             QString userId, QString groupId, QString tag,
                             std::function<void()> changed)
{
    // The number is taken before the checks, so even a load that fails at once outdates those
    // still running. If load 1 is waiting when load 2 starts, latest is 2 and the answer to load 1
    // no longer matches.
    const quint64 request = ++state.latest;
    // An id of spaces counts as blank. errorText stays empty, as there is no server message to
    // show.
    if (userId.trimmed().isEmpty() || !contacts) {
        state.detail.reset();
        state.loading = false;
        state.failed = true;
        state.errorText.clear();
        changed();
        co_return;
    }
    OwnerGuard guard(owner);
    // detail is left alone here, so a reload keeps the old values readable, while shown() is false
    // until loading ends.
    state.loading = true;
    state.failed = false;
    state.errorText.clear();
    changed();
    std::optional<UserDetail> detail;
    QString error;
    try {
        detail = co_await guard(contacts->userDetail(userId, groupId));
    } catch (const OwnerGone&) {
        // Rethrown ahead of the wider handlers, so that a closed page is not logged as a failed
        // load and the code below does not write to state that went with its owner.
        throw;
    } catch (const ApiException& e) {
        logEvent(tag, QStringLiteral("加载失败：") + QString::fromUtf8(e.what()));
        error = e.message();
    } catch (const std::exception& e) {
        // error stays empty for a failure that is not an ApiException, so the page knows that the
        // load failed but has no text for it.
        logEvent(tag, QStringLiteral("加载失败：") + QString::fromUtf8(e.what()));
    }
    // An answer for an earlier request (another user) is dropped.
    if (request != state.latest)
        co_return;
    state.loading = false;
    state.failed = !detail;
    state.errorText = error;
    // After a failure detail is empty, so this also removes what an earlier load had left.
    state.detail = std::move(detail);
    changed();
}

} // namespace tessaro
