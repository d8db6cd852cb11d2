#include "main_window_startup.h"

#include "core/config/app_config.h"
#include "core/config/service_settings.h"
#include "core/i18n/app_i18n.h"
#include "core/i18n/locale_controller.h"
#include "core/platform/app_paths_provider.h"
#include "core/platform/orientation_adapter.h"
#include "core/platform/time_providers.h"
#include "core/platform/tray_native.h"
#include "core/platform/window_context.h"
#include "core/platform/window_hub.h"
#include "core/router/app_router.h"
#include "core/router/session_guard.h"
#include "core/store/cleared_chats_store.h"
#include "core/store/credential_store.h"
#include "core/store/melodeck_store.h"
#include "core/store/saved_accounts_store.h"
#include "core/store/session_store.h"
#include "core/ui/notice_handler.h"
#include "core/util/app_paths.h"
#include "core/util/async.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "domain/call/call_controller.h"
#include "domain/call/call_sync_service.h"
#include "domain/call/call_window_transport.h"
#include "domain/chat/chat_sync_service.h"
#include "domain/group_call/group_call_session_host.h"
#include "domain/group_call/group_call_sync_service.h"
#include "domain/melodeck/melodeck_audio_service.h"
#include "domain/session/session_service.h"
#include "features/call/call_window_host.h"
#include "call_farewell.h"
#include "session_listener.h"

#include <QLocale>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>
#include <coroutine>
#include <functional>
#include <memory>

namespace tessaro {
namespace {

// A step the window cannot start without; the text is what the log says.
struct StartupFailure {
    QString reason;
};

QString whatOf(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

// For the host's end-to-end test: close the main window once the first frame
// after this call is out (that of its pages, or of the error screen), which
// must end the process with 0.
void closeAfterFirstFrame(QQuickWindow* window)
{
    if (!qEnvironmentVariableIsSet("TESSARO_CLOSE_AFTER_FIRST_FRAME"))
        return;
    // frameSwapped may come from the render thread, queued more than once.
    auto done = std::make_shared<bool>(false);
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [window, done] {
        if (std::exchange(*done, true))
            return;
        logEvent(logtag::startup, QStringLiteral("首帧已出，按要求关闭主窗口"));
        QTimer::singleShot(0, window, [window] { window->close(); });
    });
}

// A listener that fails is logged; the session and the start-up go on.
void runListener(const QString& name, const std::function<void()>& body)
{
    try {
        body();
    } catch (const std::exception& e) {
        logEvent(logtag::startup, name + QStringLiteral("出错（不影响启动）：") + whatOf(e));
    }
}

// Keeps the router's guard current: once now, then on every session change.
void installGuardListener(WindowContainer& c)
{
    SessionStore& session = c.read(sessionStoreProvider);
    SessionGuard& guard = c.read(sessionGuardProvider);
    const auto update = [&guard](const SessionState& state) {
        runListener(QStringLiteral("会话守卫监听"),
                    [&] { guard.update(state.signedIn(), state.ready); });
    };
    update(session.state());
    // The router follows the guard from now on: the splash until the session
    // is ready, then home or sign-in.
    c.read(appRouterProvider);
    QObject::connect(&session, &SessionStore::stateChanged, &guard,
                     [update](const SessionState&, const SessionState& current) {
                         update(current);
                     });
}

// Sign-out steps and catch-up as the session changes: once now, then on
// every change.
void installSessionListener(WindowContainer& c)
{
    SessionStore& session = c.read(sessionStoreProvider);
    const auto react = [&c](const SessionState* previous, const SessionState& current) {
        runListener(QStringLiteral("会话监听"), [&] {
            runSessionReaction(c, sessionReaction(previous, current));
        });
    };
    react(nullptr, session.state());
    QObject::connect(&session, &SessionStore::stateChanged, &session,
                     [react](const SessionState& previous, const SessionState& current) {
                         react(&previous, current);
                     });
}

// A tap on the media notification opens the player page, unless it is showing.
void subscribeToMediaTaps(WindowContainer& c)
{
    MelodeckAudioService& audio = c.read(melodeckAudioServiceProvider);
    QObject::connect(&audio, &MelodeckAudioService::notificationTapped, &audio,
                     [&c](bool tapped) {
                         if (!tapped)
                             return;
                         try {
                             AppRouter& router = c.read(appRouterProvider);
                             const QString player = QString::fromLatin1(kMelodeckPlayerPath);
                             if (router.currentPath() != player)
                                 router.push(player);
                         } catch (const std::exception& e) {
                             logEvent(logtag::melodeck,
                                      QStringLiteral("点通知回播放页失败：") + whatOf(e));
                         }
                     });
}

// The tray menu's texts now and after every change of language.
void configureTray(WindowContainer& c)
{
    AppI18n& i18n = c.read(appI18nProvider);
    TrayNative& tray = c.read(trayNativeProvider);
    const auto send = [&i18n, &tray] {
        spawn(tray.configure(i18n.code(), i18n.translator()), QStringLiteral("[托盘]"));
    };
    QObject::connect(&i18n, &AppI18n::revisionChanged, &tray, send);
    send();
}

QCoro::Task<> requestPortrait(WindowContainer& c)
{
    try {
        QCoro::Task<> request = withTimeout(
            c.read(schedulerProvider), c.read(orientationAdapterProvider).lockPortrait(),
            kOrientationWaitMs);
        co_await std::move(request);
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception&) {
        // Not finished in time (or refused): the window works either way.
        logEvent(logtag::startup, QStringLiteral("没有界面可锁方向，先继续"));
    }
}

// Resumes once the window's first frame has gone to the renderer (a threaded
// render loop then draws it beside the steps that follow), or after
// kSplashFrameWaitMs at the latest: a window the system never exposes must
// not hold the start-up.
class FirstFrameWait {
public:
    FirstFrameWait(QQuickWindow* window, Scheduler& scheduler)
        : window_(window), scheduler_(scheduler)
    {}

    bool await_ready() const noexcept { return !window_; }
    void await_suspend(std::coroutine_handle<> waiter)
    {
        auto state = state_;
        state->waiter = waiter;
        Scheduler* scheduler = &scheduler_;
        const auto finish = [state, scheduler] {
            if (std::exchange(state->done, true))
                return;
            QObject::disconnect(state->frame);
            scheduler->cancel(state->timer);
            state->waiter.resume();
        };
        // Queued: the steps never run inside the render loop's own call (the
        // signal may also come from the render thread).
        state->frame = QObject::connect(window_, &QQuickWindow::afterSynchronizing, window_,
                                        finish, Qt::QueuedConnection);
        state->timer = scheduler_.schedule(kSplashFrameWaitMs, finish);
    }
    void await_resume() const noexcept {}

private:
    struct State {
        bool done = false;
        std::coroutine_handle<> waiter;
        QMetaObject::Connection frame;
        Scheduler::TimerId timer = 0;
    };
    QPointer<QQuickWindow> window_;
    Scheduler& scheduler_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

template <typename Step> QCoro::Task<> required(QString what, Step step)
{
    try {
        QCoro::Task<> task = step();
        co_await std::move(task);
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception& e) {
        throw StartupFailure{what + whatOf(e)};
    }
}

QCoro::Task<> runSteps(WindowContext& context)
{
    OwnerGuard guard(&context);
    WindowContainer& c = context.container();

    // The window and its splash come first: they need none of the steps, and
    // the steps (the credential store's reads above all) may take a while.
    const QString rootError = context.loadRoot(QStringLiteral("qml/TessaroApp.qml"));
    if (!rootError.isEmpty())
        throw StartupFailure{QStringLiteral("主窗口加载失败：") + rootError};
    context.window()->show();
    co_await FirstFrameWait(context.window(), c.read(schedulerProvider));
    guard.check();
    if (context.isClosed())
        throw OwnerGone{}; // closed on its splash

    const AppPaths paths = c.read(appPathsProvider);
    if (auto error = paths.prepare())
        throw StartupFailure{QStringLiteral("数据目录不可用：") + *error};
    // Read now so a broken settings file is reported at start, not at first use.
    [[maybe_unused]] const ServiceSettings settings = ServiceSettings::load(paths.settingsFile());

    co_await guard(requestPortrait(c));
    co_await guard(required(QStringLiteral("偏好存储打不开："),
                            [&c] { return c.read(credentialStoreProvider).init(); }));
    co_await guard(required(QStringLiteral("曲匣存储打不开："),
                            [&c] { return c.read(melodeckStoreProvider).init(); }));

    try {
        LocaleController& locale = c.read(localeProvider);
        c.read(appI18nProvider).load(locale.storedLanguage().value_or(locale.systemLocaleCode()));
    } catch (const std::exception& e) {
        throw StartupFailure{QStringLiteral("翻译表加载失败：") + whatOf(e)};
    }

    c.read(clearedChatsStoreProvider).reload();
    c.read(savedAccountsStoreProvider).reload();

    try {
        co_await guard(c.read(melodeckAudioServiceProvider).init());
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception& e) {
        // Its own failures are its to log; the player just has no media session.
        logEvent(logtag::melodeck, QStringLiteral("媒体会话起不来：") + whatOf(e));
    }

    installGuardListener(c);
    co_await guard(required(QStringLiteral("会话启动失败："),
                            [&c] { return c.read(sessionServiceProvider).bootstrap(); }));
    c.read(chatSyncServiceProvider).start();
    installSessionListener(c);
    c.read(callSyncServiceProvider).start();
    c.read(callWindowHostProvider);
    c.read(groupCallSyncServiceProvider).start();
    c.read(noticeHandlerProvider).start();
    subscribeToMediaTaps(c);

    const AppConfig config = AppConfig::fromEnvironment();
    logEvent(logtag::startup, config.apiBase() + QStringLiteral(" / ") + config.wssUrl());

    QQuickWindow* window = context.window();
    if (!window || context.isClosed())
        throw OwnerGone{}; // closed while starting
    // The splash goes and the pages come in one go: no frame in between.
    window->setProperty("started", true);
    const QString error = context.loadIntoRoot(QStringLiteral("qml/RootView.qml"));
    if (!error.isEmpty())
        throw StartupFailure{QStringLiteral("主窗口加载失败：") + error};
    closeAfterFirstFrame(window);
    auto* farewell = new CallFarewell(c.read(groupCallSessionProvider), *window, &context);
    farewell->alsoEnd(c.read(callControllerProvider), c.read(callWindowEnabledProvider)
                                                          ? &c.read(callWindowTransportProvider)
                                                          : nullptr);
    configureTray(c);
}

} // namespace

void showStartupError(WindowContext& context, const QString& reason)
{
    logEvent(logtag::startup, reason);
    context.deleteRoot();
    const bool chinese = QLocale::system().language() == QLocale::Chinese;
    const QString error = context.loadRoot(
        QStringLiteral("qml/StartupErrorScreen.qml"),
        {{QStringLiteral("chinese"), chinese}, {QStringLiteral("detail"), reason}});
    if (!error.isEmpty()) {
        // Nothing left to show: end the window rather than leave it blank.
        logEvent(logtag::startup, QStringLiteral("错误页也加载失败：") + error);
        if (WindowHub* hub = context.hub())
            hub->close(context.id());
        return;
    }
    closeAfterFirstFrame(context.window());
    context.window()->show();
}

QCoro::Task<> startMainWindow(WindowContext& context)
{
    QPointer<WindowContext> alive(&context);
    QString failure;
    try {
        QCoro::Task<> steps = runSteps(context);
        co_await std::move(steps);
        co_return;
    } catch (const OwnerGone&) {
        co_return; // the window closed while starting
    } catch (const StartupFailure& f) {
        failure = f.reason;
    } catch (const std::exception& e) {
        failure = QStringLiteral("启动失败：") + whatOf(e);
    } catch (...) {
        failure = QStringLiteral("启动失败：未知错误");
    }
    if (alive && !alive->isClosed())
        showStartupError(*alive, failure);
}

} // namespace tessaro
