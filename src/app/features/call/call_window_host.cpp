/*
 * Drives the separate call window from the controller's state changes. Each change reaches sync,
 * which plans and updates the window during a live call, hands the call to the main window's page
 * after a fallback, and releases the window and resets the controller at the end. Messages from
 * the window come back through windowEvent and windowAction, which first drop those of a window
 * already let go. windowOpen_, planned_ and planKey_ describe the current window and are cleared
 * together whenever it is given up. start must run before any of this, and only its first call
 * counts.
 */
#include "features/call/call_window_host.h"

#include "core/i18n/app_i18n.h"
#include "core/platform/window_container.h"
#include "core/platform/window_context.h"
#include "core/store/session_store.h"
#include "core/ui/velic_toast_layer.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "domain/call/call_controller.h"
#include "domain/call/call_media_config.h"
#include "domain/call/call_window_codec.h"
#include "domain/call/call_window_media_engine.h"
#include "domain/call/turn_credential_service.h"

#include <QQmlEngine>

namespace tessaro {
namespace {

constexpr QStringView kCallWindowHostTag = u"[通话窗口]";

// What a window let go at the end of its call waits for before its "bye":
// the hang-up that ended the call was posted, so the peer is told before
// the media go.
QCoro::Task<> endSignalsOf(QPointer<CallController> controller)
{
    // The controller is held weakly, as it may be destroyed before the window closes; then there
    // is nothing to wait for and the task ends at once.
    if (controller)
        co_await controller->endSignalsSent();
}

// Names what a plan depends on, so sync can tell a new call from a mere update such as a duration
// tick. A video call placed to peer 42 gives "42|true|true|1"; a voice call received from the same
// peer gives "42|false|false|0".
QString planKeyOf(const CallSession& session)
{
    const auto flag = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
    return session.peerId + u'|' + flag(session.type == 1) + u'|' + flag(session.isCaller) + u'|' +
           QString::number(session.type == 1 ? 1 : 0);
}

} // namespace

// Every window's container can make a host, but only the main window's is started; elsewhere it
// stays inert.
const Provider<CallWindowHost> callWindowHostProvider{
    QStringLiteral("callWindowHost"), [](WindowContainer& c) {
        auto host = std::make_unique<CallWindowHost>();
        if (WindowContext* window = c.context(); window && window->isMain())
            host->start(*window);
        return host;
    }};

CallWindowHost::CallWindowHost(QObject* parent) : QObject(parent) {}

// The listener's callbacks and the state connection both use this object, so they are cut before
// its members go.
CallWindowHost::~CallWindowHost()
{
    disconnect(stateConnection_);
    if (listener_)
        listener_->detach();
}

void CallWindowHost::componentComplete()
{
    WindowContext* window = WindowContext::of(qmlEngine(this));
    if (window && window->isMain())
        start(*window);
}

void CallWindowHost::start(WindowContext& window)
{
    WindowContainer& c = window.container();
    if (!c.read(callWindowEnabledProvider))
        return;
    IceSources ice;
    // Both sources are called when a call is planned, not here, so settings loaded or changed
    // after the start still count. They refer to the container, which therefore has to outlive the
    // host.
    ice.site = [&c] {
        return CallMediaConfig::iceServers(c.read(sessionStoreProvider).state().config.chatInfo,
                                           c.read(builtInStunProvider));
    };
    ice.turn = [&c] { return c.read(turnCredentialServiceProvider).iceServers(); };
    // Held weakly, because the toast may be asked for only after the call window has closed; if
    // the layer or the translations are gone by then, nothing is shown.
    endReasonToast_ = [toasts = QPointer<VelicToastLayer>(&c.read(velicToastLayerProvider)),
                       i18n = QPointer<AppI18n>(&c.read(appI18nProvider))](const QString& key) {
        if (toasts && i18n)
            toasts->renew(i18n->t(key), kEndReasonShownMs);
    };
    start(c.read(callControllerProvider), c.read(callWindowTransportProvider), &window,
          std::move(ice));
}

void CallWindowHost::start(CallControllerSlot& slot, CallWindowTransport& transport,
                           WindowContext* window, IceSources ice)
{
    if (started_)
        return;
    started_ = true;
    slot_ = &slot;
    transport_ = &transport;
    ice_ = std::move(ice);
    // Without a window there is no listener, and the owner feeds windowEvent and windowAction
    // directly.
    if (window) {
        listener_ = std::make_unique<CallWindowListener>(
            *window,
            CallWindowSink{[this](const QString& e, const QVariantMap& f) { windowEvent(e, f); },
                           [this](const QString& a, const QVariantMap& f) { windowAction(a, f); }});
        listener_->attach();
    }
    connect(&slot, &CallControllerSlot::currentChanged, this,
            [this](CallController* controller) { attach(controller); });
    attach(slot.current());
}

CallWindowMediaEngine* CallWindowHost::windowEngine() const
{
    // A pointer cast, so a controller with another kind of engine gives null, which turns off the
    // whole window path in sync.
    return controller_ ? dynamic_cast<CallWindowMediaEngine*>(&controller_->engine()) : nullptr;
}

bool CallWindowHost::servedByWindow() const
{
    const CallWindowMediaEngine* engine = windowEngine();
    return engine && !engine->usingFallback() && windowOpen_;
}

// Unlike servedByWindow this ignores windowOpen_, which sync sets only once it has handled the
// state. A listener that runs before sync therefore gets the right answer too.
bool CallWindowHost::serves(const CallViewState& state) const
{
    const CallWindowMediaEngine* engine = windowEngine();
    return state.isActive() && engine && !engine->usingFallback();
}

void CallWindowHost::attach(CallController* controller)
{
    if (controller_ == controller)
        return;
    disconnect(stateConnection_);
    planned_.reset();
    planKey_.clear();
    pagedCall_.reset();
    // The old controller's window must not carry over to the next one, so it is closed here
    // without a reason or a wait for end signals.
    if (windowOpen_) {
        windowOpen_ = false;
        spawn(transport_->closeWindow(), kCallWindowHostTag.toString());
    }
    controller_ = controller;
    // Looks at the new controller's engine, since controller_ was replaced just above. The
    // callback is stored in the engine, which may outlive this host, hence the weak pointer.
    if (CallWindowMediaEngine* engine = windowEngine()) {
        const QPointer<CallWindowHost> self = this;
        engine->onWindowLost = [self] {
            if (self)
                self->windowLost();
        };
    }
    if (controller) {
        stateConnection_ = connect(controller, &CallController::stateChanged, this,
                                   [this](const CallViewState& state) { sync(state); });
    }
    emit servedChanged();
}

void CallWindowHost::sync(const CallViewState& state)
{
    if (!controller_ || !windowEngine())
        return;
    if (state.isActive() && !serves(state)) {
        // The engine fell back (and closed the window itself): the main
        // window's call page shows this call from here on, and resets the
        // controller when it closes.
        resetAsked_ = false;
        pagedCall_ = state.session.id;
        windowOpen_ = false;
        planned_.reset();
        planKey_.clear();
    } else if (state.isActive()) {
        resetAsked_ = false;
        const QString key = planKeyOf(state.session);
        // Holds once per call: later states of the same call build the same key. Each path that
        // gives up the window clears planKey_, so calling the same peer again is planned anew.
        if (key != planKey_) {
            planKey_ = key;
            spawn(plan(state.session, key), kCallWindowHostTag.toString());
        }
        // Set before the push, which sends nothing while no window is open. This state may go out
        // ahead of the plan, which can still be waiting for the TURN entries.
        windowOpen_ = true;
        pushState();
    } else {
        // Both ended and idle states come here, but the release clears windowOpen_, so it happens
        // once per window.
        if (windowOpen_)
            releaseWindow(state.endReason);
        // A call that had no page in the main window (the window served it
        // to its end, or was closed under it) has no page closing to reset
        // the controller: without this reset the controller stayed "ended"
        // with the call's record open and its engine never closed.
        if (state.session.phase == CallPhase::ended && !resetAsked_ &&
            pagedCall_ != state.session.id) {
            // Set before the reset is spawned, so a further ended state arriving meanwhile does
            // not ask again. The next live state clears it.
            resetAsked_ = true;
            spawn(controller_->reset(), kCallWindowHostTag.toString());
        }
    }
    emit servedChanged();
}

void CallWindowHost::releaseWindow(const QString& endReason)
{
    // The window's last state, pushed before it is let go: it shows the
    // reason until it closes.
    if (!endReason.isEmpty())
        pushState();
    windowOpen_ = false;
    planned_.reset();
    planKey_.clear();
    // Copied so that the wait concerns the controller of this call, even if the host has moved on
    // to another by then.
    const QPointer<CallController> controller = controller_;
    std::function<void()> gone;
    if (!endReason.isEmpty() && endReasonToast_)
        gone = [toast = endReasonToast_, endReason] { toast(endReason); };
    spawn(
        transport_->closeWindow([controller] { return endSignalsOf(controller); }, std::move(gone)),
        kCallWindowHostTag.toString());
}

// Takes its arguments by value, because the caller's state may be gone when the coroutine resumes
// after waiting for the TURN entries.
QCoro::Task<> CallWindowHost::plan(CallSession session, QString key)
{
    OwnerGuard guard(this);
    QJsonArray ice;
    try {
        ice = ice_.site ? ice_.site() : QJsonArray();
        const QJsonArray turn = ice_.turn ? co_await guard(ice_.turn()) : QJsonArray();
        // TURN entries follow the site's own: two site entries and one TURN entry make a list of
        // three. If the TURN step fails, the two site entries are still planned.
        for (const QJsonValue& entry : turn)
            ice.append(entry);
    } catch (const OwnerGone&) {
        // Passed on ahead of the general handler, since the code after it reads members of a host
        // that no longer exists.
        throw;
    } catch (const std::exception& e) {
        logEvent(kCallWindowHostTag, QStringLiteral("算 ICE 列表失败（先用只有 STUN 的那份）：") +
                           QString::fromUtf8(e.what()));
    }
    // A newer call, or the end of this one, overtook the credentials.
    if (planKey_ != key)
        co_return;
    CallWindowSpec spec;
    spec.peerId = session.peerId;
    spec.peerName = session.peerName;
    spec.peerAvatar = session.peerAvatar;
    spec.video = session.type == 1;
    spec.caller = session.isCaller;
    // An entry that is not a JSON object is added as an empty one.
    for (const QJsonValue& entry : ice)
        spec.iceServers.append(entry.toObject());
    // Kept so that windowEvent can send the plan again when the window says it is ready.
    planned_ = spec;
    transport_->plan(spec);
}

void CallWindowHost::pushState()
{
    if (controller_ && transport_ && windowOpen_)
        transport_->pushState(callStatePayload(controller_->state()));
}

// Compares the sender with the transport's current window: with window 7 current, a message from 5
// is dropped and one from 7 passes. A message without a windowId is let through.
bool CallWindowHost::fromWindowLetGo(const QString& name, const QVariantMap& fields) const
{
    const QVariant sender = fields.value(QStringLiteral("windowId"));
    if (!sender.isValid() || !transport_ || transport_->window() == sender.toInt())
        return false;
    logEvent(kCallWindowHostTag, QStringLiteral("已经放走的通话窗发来 ") + name +
                                     QStringLiteral("，不管（它只关它自己）"));
    return true;
}

void CallWindowHost::windowEvent(const QString& event, const QVariantMap& fields)
{
    if (fromWindowLetGo(event, fields))
        return;
    CallWindowMediaEngine* engine = windowEngine();
    if (event == u"ready") {
        if (engine && engine->usingFallback())
            return;
        // What was sent before the window was ready is repeated, plan first and then state. If the
        // plan is still being worked out, planned_ is empty and plan sends it itself when done.
        if (planned_ && transport_)
            transport_->plan(*planned_);
        pushState();
        return;
    }
    if (engine)
        engine->handleEvent(event, fields);
}

void CallWindowHost::windowAction(const QString& action, const QVariantMap& fields)
{
    CallController* controller = controller_;
    if (!controller || fromWindowLetGo(action, fields))
        return;
    const QString tag = kCallWindowHostTag.toString();
    if (action == u"accept") {
        spawn(controller->accept(), tag);
    } else if (action == u"hangup") {
        spawn(controller->hangup(), tag);
    } else if (action == u"screenShare") {
        const QVariant source = fields.value(QStringLiteral("sourceId"));
        // Only a real string counts as a source; a missing or differently typed sourceId means
        // none, and a missing withAudio means no audio.
        spawn(controller->toggleScreenShare(source.typeId() == QMetaType::QString
                                                ? std::optional(source.toString())
                                                : std::nullopt,
                                            fields.value(QStringLiteral("withAudio")) == QVariant(true)),
              tag);
    } else if (action == u"mic") {
        controller->toggleMicrophone();
    } else if (action == u"camera") {
        controller->toggleCamera();
    } else if (action == u"layout") {
        controller->toggleLayout();
    } else if (action == u"diagnostics") {
        emit diagnosticsRequested();
    } else {
        logEvent(kCallWindowHostTag, QStringLiteral("不认识的动作：") + action);
    }
}

void CallWindowRequests::componentComplete()
{
    WindowContext* window = WindowContext::of(qmlEngine(this));
    if (!window || !window->isMain())
        return;
    connect(&window->container().read(callWindowHostProvider), &CallWindowHost::diagnosticsRequested,
            this, &CallWindowRequests::diagnostics);
}

// A window the host released itself has windowOpen_ already false, so its closing does not hang
// up. Clearing the flag before the hang-up makes a second report harmless, and the ended state
// then finds no window to release but can still lead sync to reset the controller.
void CallWindowHost::windowLost()
{
    if (!windowOpen_ || !controller_)
        return;
    windowOpen_ = false;
    planned_.reset();
    planKey_.clear();
    logEvent(kCallWindowHostTag, QStringLiteral("通话窗被关掉了，按挂断收尾"));
    spawn(controller_->hangup(), kCallWindowHostTag.toString());
    emit servedChanged();
}

} // namespace tessaro
