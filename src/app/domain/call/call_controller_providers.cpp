#include "core/audio/call_tones.h"
#include "core/i18n/app_i18n.h"
#include "core/platform/app_settings.h"
#include "core/platform/time_providers.h"
#include "core/platform/window_container.h"
#include "core/store/session_store.h"
#include "core/ui/notice_bus.h"
#include "core/util/scheduler.h"
#include "core/util/spawn.h"
#include "core/ws/ws_service.h"
#include "data/repo/call_repository.h"
#include "domain/call/call_controller.h"
#include "domain/call/call_media_config.h"
#include "domain/call/call_window_media_engine.h"
#include "domain/call/turn_credential_service.h"
#include "domain/call/webrtc_call_media_engine.h"
#include "domain/session/session_end_steps.h"

#include <coroutine>

namespace tessaro {

namespace {

QString userIdOf(const SessionState& state)
{
    return state.user ? state.user->id : QString();
}

// Resumes once with true when the socket reports connected, or with false
// when ms of the scheduler's time passed first.
struct SocketWait {
    bool done = false;
    bool connected = false;
    std::coroutine_handle<> waiter;
    Scheduler::TimerId timer = 0;
    QMetaObject::Connection listening;

    void finish(bool value)
    {
        if (done)
            return;
        done = true;
        connected = value;
        QObject::disconnect(listening);
        if (auto h = std::exchange(waiter, nullptr))
            h.resume();
    }
};

struct SocketWaitAwaiter {
    std::shared_ptr<SocketWait> state;
    bool await_ready() const noexcept { return state->done; }
    void await_suspend(std::coroutine_handle<> h) { state->waiter = h; }
    bool await_resume() const noexcept { return state->connected; }
};

QCoro::Task<bool> waitForConnectedSocket(WsService& ws, Scheduler& scheduler, qint64 ms)
{
    if (ws.isConnected())
        co_return true;
    auto state = std::make_shared<SocketWait>();
    state->timer = scheduler.schedule(ms, [state] { state->finish(false); });
    state->listening = ws.statusChanges(&ws, [state, &scheduler](WsStatus status) {
        if (status != WsStatus::connected || state->done)
            return;
        scheduler.cancel(state->timer);
        // Never resume inside the status listener: the socket is mid-signal.
        scheduler.schedule(0, [state] { state->finish(true); });
    });
    SocketWaitAwaiter awaiter{state};
    co_return co_await awaiter;
}

// The in-process engine over the window's ICE settings and TURN service.
class InProcessCallMediaEngineFactory final : public CallMediaEngineFactory {
public:
    explicit InProcessCallMediaEngineFactory(WindowContainer& container) : c_(container) {}

    std::unique_ptr<CallMediaEngine> make() override
    {
        // The settings are read when a call opens its media, never before.
        WindowContainer& c = c_;
        return std::make_unique<WebrtcCallMediaEngine>(
            [&c] {
                return CallMediaConfig::iceServers(
                    c.read(sessionStoreProvider).state().config.chatInfo, c.read(builtInStunProvider));
            },
            [&c] { return c.read(turnCredentialServiceProvider).iceServers(); }, callMediaOptionsOf(c));
    }

private:
    WindowContainer& c_;
};

// The call window's engine, whose fall-back is the in-process one.
class WindowCallMediaEngineFactory final : public CallMediaEngineFactory {
public:
    explicit WindowCallMediaEngineFactory(WindowContainer& container)
        : c_(container), inProcess_(container)
    {}
    std::unique_ptr<CallMediaEngine> make() override
    {
        return std::make_unique<CallWindowMediaEngine>(c_.read(callWindowTransportProvider),
                                                       [this] { return inProcess_.make(); });
    }

private:
    WindowContainer& c_;
    InProcessCallMediaEngineFactory inProcess_;
};

// The window's call ends as its user would end it before the session goes:
// the hang-up needs the old token, and the slot's next controller (another
// user, or nobody) never sends anything of this call. An invitation that
// comes meanwhile is refused, its refusal posted at once under the old token.
QCoro::Task<> callGoodbye(QPointer<CallControllerSlot> slot)
{
    if (slot && slot->current())
        co_await slot->current()->endWithin(CallController::goodbyeBoundMs);
}

} // namespace

const Provider<CallMediaEngineFactory> callMediaEngineProvider{
    QStringLiteral("callMediaEngine"), [](WindowContainer& c) -> std::unique_ptr<CallMediaEngineFactory> {
        if (c.read(callWindowEnabledProvider))
            return std::make_unique<WindowCallMediaEngineFactory>(c);
        return std::make_unique<InProcessCallMediaEngineFactory>(c);
    }};

const Provider<CallControllerSlot> callControllerProvider{
    QStringLiteral("callController"), [](WindowContainer& c) {
        SessionStore& session = c.read(sessionStoreProvider);
        CallMediaEngineFactory& engines = c.read(callMediaEngineProvider);
        Scheduler& scheduler = c.read(schedulerProvider);
        const Clock& clock = c.read(clockProvider);
        auto factory = [&c, &engines, &scheduler, &clock](const QString&) {
            CallControllerParts parts;
            parts.engine = engines.make();
            parts.tones = &c.read(callTonesProvider);
            parts.scheduler = &scheduler;
            parts.clock = &clock;
            parts.toast = [&c](const QString& key) {
                c.read(noticeBusProvider).toast(c.read(appI18nProvider).t(key));
            };
            parts.settingsToast = [&c](const QString& key) {
                const AppI18n& i18n = c.read(appI18nProvider);
                c.read(noticeBusProvider).toastWithAction(
                    i18n.t(key), i18n.t(QStringLiteral("common.gotoAuth")),
                    [] { spawn(openAppSettings(), QStringLiteral("call settings")); });
            };
            parts.waitForSocket = [&c, &scheduler](qint64 ms) {
                return waitForConnectedSocket(c.read(wsServiceProvider), scheduler, ms);
            };
            parts.sendSignal = [&c](QJsonObject request) {
                return c.read(callRepositoryProvider).sendSignal(std::move(request));
            };
            return parts;
        };
        auto slot = std::make_unique<CallControllerSlot>(
            [factory](const QString& userId) {
                return std::make_unique<CallController>(userId, factory(userId));
            },
            userIdOf(session.state()));
        QObject::connect(&session, &SessionStore::stateChanged, slot.get(),
                         [s = slot.get()](const SessionState&, const SessionState& current) {
                             s->setUser(userIdOf(current));
                         });
        SessionEndSteps& endSteps = c.read(sessionEndStepsProvider);
        endSteps.add(slot.get(), [s = QPointer<CallControllerSlot>(slot.get())] { return callGoodbye(s); });
        // The ending session's controller refuses from the end's first step
        // on, whichever step runs first; the next session's starts afresh.
        QObject::connect(&endSteps, &SessionEndSteps::endBegan, slot.get(),
                         [s = slot.get()] { s->current()->refuseInvitations(true); });
        QObject::connect(&endSteps, &SessionEndSteps::wentOn, slot.get(),
                         [s = slot.get()] { s->current()->refuseInvitations(false); });
        return slot;
    }};

const Provider<CallBusyNotifier> callBusyProvider{
    QStringLiteral("callBusy"), [](WindowContainer& c) {
        return std::make_unique<CallBusyNotifier>(c.read(callControllerProvider));
    }};

} // namespace tessaro
