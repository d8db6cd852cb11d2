#pragma once

#include "core/util/scheduler.h"
#include "core/ws/ws_client.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace tessaro {

class Clock;

enum class QrLoginPhase { connecting, waiting, confirmed, failed };

struct QrLoginState {
    QString qrUrl;
    QrLoginPhase phase = QrLoginPhase::connecting;
    QString message;

    [[nodiscard]] QrLoginState copyWith(QrLoginPhase nextPhase,
                                        std::optional<QString> nextQrUrl = std::nullopt,
                                        std::optional<QString> nextMessage = std::nullopt) const
    {
        return {nextQrUrl.value_or(qrUrl), nextPhase, nextMessage.value_or(message)};
    }
    bool operator==(const QrLoginState&) const = default;
};

// The desktop's half of a QR sign-in: a WebSocket of its own (never bound to
// a user) that asks the server for a login code, publishes the code for the
// QR panel, and hands the credentials the server pushes once a phone
// confirmed to the login callback, once.
class QrLoginSession final : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kRefreshMs = 50'000;
    // Applies pushed login data ({"authToken", "userInfo"}); fails when it
    // cannot.
    using LoginCallback = std::function<QCoro::Task<>(QJsonObject)>;

    QrLoginSession(QString address, Scheduler& scheduler, const Clock& clock,
                   LoginCallback login, WsClient::Connector connector = {},
                   QObject* parent = nullptr);
    ~QrLoginSession() override;

    [[nodiscard]] const QrLoginState& state() const { return state_; }
    [[nodiscard]] bool done() const { return done_; }

    // Does nothing while a connection exists or once a login was accepted.
    void start();
    // A fresh connection and code; does nothing once a login was accepted.
    void restart();

signals:
    void stateChanged();
    // The pushed login was applied: the client is signed in as its user.
    void signedIn();

private:
    void onEvent(const WsEvent& event);
    void onStatus(WsStatus status);
    void requestQr();
    void scheduleRefresh();
    QCoro::Task<> onTokenLogin(QJsonObject data);
    void setState(QrLoginState next);
    void teardown();

    QString address_;
    Scheduler& scheduler_;
    const Clock& clock_;
    LoginCallback login_;
    WsClient::Connector connector_;
    QrLoginState state_;
    WsClient* client_ = nullptr;
    Scheduler::TimerId refreshTimer_ = 0;
    bool done_ = false;
};

} // namespace tessaro
