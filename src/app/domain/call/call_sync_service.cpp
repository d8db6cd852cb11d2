/*
 * Carries call invitations and signals from the socket and from pushes to the call controller.
 * start() hooks onSignal() to the router; onSignal() parses each frame, stores an invitation in
 * the chat first, and then hands the signal to the controller. handlePushedCalling() takes the
 * same two steps for a push, but only for an invitation and only while no call is live and no call
 * page is open. The provider at the end supplies the collaborators as functions that look them up
 * at each use.
 */
#include "domain/call/call_sync_service.h"

#include "core/platform/window_container.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "core/ws/ws_router.h"
#include "core/ws/ws_service.h"
#include "domain/call/call_controller.h"
#include "domain/call/call_signal.h"
#include "domain/chat/chat_sync_service.h"
#include "domain/melodeck/melodeck_player.h"

#include <QJsonDocument>

namespace tessaro {

namespace {
constexpr QStringView kCallSyncTag = u"[通话]";

QString compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}
} // namespace

LiveCallSyncService::LiveCallSyncService(Parts parts, QObject* parent)
    : QObject(parent), parts_(std::move(parts))
{}

void LiveCallSyncService::start()
{
    if (started_)
        return;
    started_ = true;
    // The router may keep the handler longer than this service lives, so it holds a QPointer and
    // drops frames that come afterwards.
    QPointer<LiveCallSyncService> self(this);
    parts_.router().registerHandler(QStringLiteral("webrtc"), [self](WsEvent frame) -> QCoro::Task<> {
        if (self)
            co_await self->onSignal(std::move(frame));
    });
}

QCoro::Task<> LiveCallSyncService::onSignal(WsEvent frame)
{
    const OwnerGuard guard(this);
    if (frame.data.isEmpty()) {
        logEvent(kCallSyncTag, QStringLiteral("webrtc 事件没有 data：") + compact(frame.object));
        co_return;
    }
    const CallSignal signal = parseCallSignal(frame.data);
    if (signal.event.isEmpty()) {
        logEvent(kCallSyncTag, QStringLiteral("信令没有 event，已忽略：") + compact(frame.data));
        co_return;
    }
    if (signal.event == u"calling") {
        if (parts_.pauseMusic)
            parts_.pauseMusic();
        co_await guard(parts_.chat().handleIncoming(frame, false));
    }
    // Looked up only after the wait above, so a controller that was replaced while the message was
    // stored is not used.
    CallController* controller = parts_.calls().current();
    co_await guard(controller->remote(signal, controller->pageOpen()));
}

QCoro::Task<> LiveCallSyncService::handlePushedCalling(QJsonObject map)
{
    const OwnerGuard guard(this);
    if (map.isEmpty())
        co_return;
    const CallSignal signal = parseCallSignal(map);
    if (signal.event != u"calling")
        co_return;
    CallController* controller = parts_.calls().current();
    // Repeated invitations stop here, neither stored nor rung from this path.
    if (controller->session().isActive() || controller->pageOpen()) {
        logEvent(kCallSyncTag, QStringLiteral("推送里的这通来电已有会话（长连接先到），只把通话页叫出来"));
        co_return;
    }
    WsEvent frame;
    // Rebuilds the frame in the shape of a socket frame, so the chat sync handles both paths
    // alike.
    frame.type = QStringLiteral("webrtc");
    frame.data = map;
    frame.object = QJsonObject{{QStringLiteral("type"), QStringLiteral("webrtc")},
                               {QStringLiteral("data"), map}};
    co_await guard(parts_.chat().handleIncoming(frame, false));
    // The user may have changed meanwhile: the invitation goes to whoever
    // holds the line now, whose machine checks it.
    CallController* now = parts_.calls().current();
    co_await guard(now->remote(signal, now->pageOpen()));
}

const Provider<CallSyncService> callSyncServiceProvider{
    QStringLiteral("callSyncService"), [](WindowContainer& c) {
        LiveCallSyncService::Parts parts;
        // These capture the container by reference, so it must outlive the service; each read
        // waits until the function is called.
        parts.router = [&c]() -> WsRouter& { return c.read(wsServiceProvider).router(); };
        parts.chat = [&c]() -> ChatSyncService& { return c.read(chatSyncServiceProvider); };
        parts.calls = [&c]() -> CallControllerSlot& { return c.read(callControllerProvider); };
        parts.pauseMusic = [&c] {
            MelodeckPlayerNotifier& player = c.read(melodeckPlayerProvider);
            if (player.state().playing)
                spawn(player.pause(), QStringLiteral("call pauses music"));
        };
        return std::make_unique<LiveCallSyncService>(std::move(parts));
    }};

} // namespace tessaro
