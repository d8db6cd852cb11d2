#pragma once

#include "core/platform/provider.h"
#include "core/ws/ws_router.h"
#include "core/ws/ws_status.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace tessaro {

class CredentialStore;
class WsClient;

// The window's real-time connection as the rest of the system sees it: one
// client joined to one router, the protocol frames answered, and the client
// id of the latest "init" kept. Other services register their frame types on
// router() and start, stop and send through it.
class WsService final : public QObject {
    Q_OBJECT

public:
    // Run with the client id after every "init" frame (so after every connect
    // and reconnect), once the id is stored.
    using InitHook = std::function<QCoro::Task<>(QString clientId)>;

    // Throws StateError when the credential store was never initialised.
    WsService(WsClient& client, CredentialStore& store, QObject* parent = nullptr);
    ~WsService() override;

    [[nodiscard]] WsRouter& router() { return router_; }
    void setOnInit(InitHook hook) { onInit_ = std::move(hook); }

    // Listens to the client and connects without waiting; does nothing when
    // already started.
    void start();
    // Stops listening, forgets the client id and closes the client gracefully.
    QCoro::Task<> stop();
    QCoro::Task<> restart();
    bool send(const QJsonObject& frame);

    // The id of the last "init" since the last start, or none.
    [[nodiscard]] const std::optional<QString>& clientId() const { return clientId_; }
    [[nodiscard]] bool isConnected() const;
    [[nodiscard]] WsStatus status() const;
    [[nodiscard]] bool isStarted() const { return started_; }

    // Calls listener with the current status at once, then with every change
    // until context is gone or the returned connection is dropped.
    QMetaObject::Connection statusChanges(const QObject* context,
                                          std::function<void(WsStatus)> listener);

signals:
    void statusChanged(tessaro::WsStatus status);

private:
    static QCoro::Task<> applyClientId(QPointer<WsService> self, QString clientId);

    WsClient& client_;
    WsRouter router_;
    InitHook onInit_;
    bool started_ = false;
    std::optional<QString> clientId_;
    QMetaObject::Connection eventsSubscription_;
    QMetaObject::Connection statusSubscription_;
};

class WsClient;

// The window's one WebSocket to the messaging server (AppConfig::wssUrl) and
// the service over it.
extern const Provider<WsClient> wsClientProvider;
extern const Provider<WsService> wsServiceProvider;

} // namespace tessaro
