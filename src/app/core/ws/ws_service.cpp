#include "core/ws/ws_service.h"

#include "core/config/app_config.h"
#include "core/platform/time_providers.h"
#include "core/platform/window_container.h"
#include "core/store/credential_store.h"
#include "core/store/state_error.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "core/ws/protocol_ws_handlers.h"
#include "core/ws/ws_client.h"

namespace tessaro {
namespace {

CredentialStore& initialized(CredentialStore& store)
{
    if (!store.isInitialized())
        throw StateError(CredentialStore::notInitializedMessage());
    return store;
}

} // namespace

WsService::WsService(WsClient& client, CredentialStore& store, QObject* parent)
    : QObject(parent), client_(client)
{
    CredentialStore& ready = initialized(store);
    const QPointer<WsService> self(this);
    router_.registerAll(protocolWsHandlers(
        client_, [self](QString clientId) { return applyClientId(self, std::move(clientId)); },
        ready));
}

WsService::~WsService() = default;

QCoro::Task<> WsService::applyClientId(QPointer<WsService> self, QString clientId)
{
    // An "init" whose id was still being stored when the service stopped
    // belongs to a connection that is gone.
    if (!self || !self->started_)
        co_return;
    self->clientId_ = clientId;
    // Held by this frame: setting a new hook cannot free a running one.
    const InitHook hook = self->onInit_;
    if (hook)
        co_await hook(clientId);
}

void WsService::start()
{
    if (started_)
        return;
    started_ = true;
    eventsSubscription_ =
        connect(&client_, &WsClient::events, this, [this](const tessaro::WsEvent& event) {
            // Frames start their handlers in arrival order; a slow handler
            // does not hold back the next frame.
            spawn(router_.dispatch(event), logtag::ws.toString());
        });
    if (!statusSubscription_) {
        statusSubscription_ =
            connect(&client_, &WsClient::statusChanges, this, [this](tessaro::WsStatus status) {
                logEvent(logtag::ws, QStringLiteral("状态：") + wsStatusName(status));
                emit statusChanged(status);
            });
    }
    spawn(client_.connect(), logtag::ws.toString());
}

QCoro::Task<> WsService::stop()
{
    started_ = false;
    disconnect(eventsSubscription_);
    clientId_.reset();
    OwnerGuard guard(this);
    co_await guard(client_.close(true));
    // The status listener stays until the close has been told, so the
    // service's own status ends in "closed" like the client's.
    if (!started_)
        disconnect(statusSubscription_);
}

QCoro::Task<> WsService::restart()
{
    OwnerGuard guard(this);
    co_await guard(stop());
    start();
}

bool WsService::send(const QJsonObject& frame)
{
    return client_.send(frame);
}

bool WsService::isConnected() const
{
    return client_.status() == WsStatus::connected;
}

WsStatus WsService::status() const
{
    return client_.status();
}

QMetaObject::Connection WsService::statusChanges(const QObject* context,
                                                 std::function<void(WsStatus)> listener)
{
    listener(client_.status());
    return connect(
        this, &WsService::statusChanged, context,
        [listener = std::move(listener)](tessaro::WsStatus status) { listener(status); });
}

const Provider<WsClient> wsClientProvider{
    QStringLiteral("wsClient"), [](WindowContainer& c) {
        return std::make_unique<WsClient>(c.read(appConfigProvider).wssUrl(), c.read(schedulerProvider),
                                          c.read(clockProvider));
    }};

const Provider<WsService> wsServiceProvider{
    QStringLiteral("wsService"), [](WindowContainer& c) {
        return std::make_unique<WsService>(c.read(wsClientProvider), c.read(credentialStoreProvider));
    }};

} // namespace tessaro
