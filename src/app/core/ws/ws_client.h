#pragma once

#include "core/util/clock.h"
#include "core/util/scheduler.h"
#include "core/ws/ws_event.h"
#include "core/ws/ws_status.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QWebSocket;

namespace tessaro {

// Owns one real-time connection to the server: connects, reconnects with
// back-off and jitter for as long as nobody closes it, sends a heartbeat,
// notices a connection that went silent, and turns every text message into a
// WsEvent. Connection failures never reach callers; they are logged and
// retried. Every timer runs on the injected Scheduler, "now" is the Clock's.
class WsClient final : public QObject {
    Q_OBJECT

public:
    // Opens a socket for the address and finishes when it is ready, or throws.
    // It must finish inside the socket's connected signal, not on a later turn
    // of the event loop: a frame that follows the handshake in the same read
    // is emitted right after that signal and would be missed.
    using Connector = std::function<QCoro::Task<std::unique_ptr<QWebSocket>>(QUrl)>;
    // A whole number of milliseconds from 0 to jitterBoundMs - 1.
    using JitterSource = std::function<int()>;

    static constexpr qint64 heartbeatMs = 25'000;
    static constexpr qint64 silenceLimitMs = 70'000;
    static constexpr qint64 backoffCeilingMs = 30'000;
    static constexpr int jitterBoundMs = 300;
    // A message (or frame) longer than this is refused by the socket before
    // it is held whole; the socket closes with "too much data" and the client
    // reconnects.
    static constexpr qint64 maxMessageBytes = 4 * 1024 * 1024;

    struct Options {
        // None: a QWebSocket with the platform's TLS checks.
        Connector connector;
        // None: the process's random generator.
        JitterSource jitter;
    };

    WsClient(QString address, Scheduler& scheduler, const Clock& clock, Options options = {},
             QObject* parent = nullptr);
    ~WsClient() override;

    // The platform connector: a QWebSocket, TLS verified, ready once its
    // handshake is done. A handshake still running when owner goes ends
    // with OwnerGone and frees its socket.
    [[nodiscard]] static Connector platformConnector(QObject* owner);
    // The reconnect delay before jitter: 1 s, doubling, at most 30 s.
    [[nodiscard]] static qint64 backoffFor(int attempt);

    [[nodiscard]] const QString& address() const { return address_; }
    [[nodiscard]] WsStatus status() const { return status_; }

    // Does nothing while connecting or connected.
    QCoro::Task<> connect();
    // True when the frame was handed to the socket; false (and nothing is
    // kept for later) when not connected.
    bool send(const QJsonObject& frame);
    // Ends the connection until the next connect(); a graceful close tells
    // the server first.
    QCoro::Task<> close(bool graceful = true);
    // Ends everything for good; no signal is emitted afterwards.
    void dispose();

signals:
    void events(const tessaro::WsEvent& event);
    // Only real changes.
    void statusChanges(tessaro::WsStatus status);

private:
    void adopt(std::unique_ptr<QWebSocket> socket);
    void onMessage(const QString& raw);
    void onSocketEnded(QWebSocket* socket, const std::optional<QString>& error);
    void onDisconnected();
    void startHeartbeat();
    void onHeartbeat();
    void forceReconnect();
    void teardownSocket();
    void cancelTimers();
    void setStatus(WsStatus status);

    QString address_;
    Scheduler& scheduler_;
    const Clock& clock_;
    Connector connector_;
    JitterSource jitter_;

    QPointer<QWebSocket> socket_;
    Scheduler::TimerId heartbeatTimer_ = 0;
    Scheduler::TimerId reconnectTimer_ = 0;
    int attempts_ = 0;
    bool closing_ = false;
    bool disposed_ = false;
    // Bumped by every connect, close and dispose, so a connect that finishes
    // after one of them knows it lost.
    quint64 generation_ = 0;
    std::optional<qint64> lastFrameMs_;
    WsStatus status_ = WsStatus::idle;
};

} // namespace tessaro
