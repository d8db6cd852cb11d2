#include "core/ws/ws_client.h"

#include "core/store/completion.h"
#include "core/util/log.h"
#include "core/util/redact.h"
#include "core/util/spawn.h"

#include <QJsonDocument>
#include <QPointer>
#include <QRandomGenerator>
#include <QWebSocket>
#include <algorithm>
#include <exception>
#include <stdexcept>

namespace tessaro {
namespace {

// Unparsable frames can be arbitrarily long; the log keeps their start.
constexpr qsizetype kLoggedFrameChars = 500;

QString compactJsonText(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString framePreview(const QString& raw)
{
    if (raw.size() <= kLoggedFrameChars)
        return raw;
    // Mask before cutting, so a secret cut in half is not left half readable.
    return redactSecrets(raw).left(kLoggedFrameChars) +
           QStringLiteral("…（共 %1 字符）").arg(raw.size());
}

QUrl parseAddress(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || (url.scheme() != u"ws" && url.scheme() != u"wss"))
        throw std::runtime_error("invalid WebSocket address: " + address.toStdString());
    return url;
}

QCoro::Task<std::unique_ptr<QWebSocket>> openPlatformSocket(QUrl url, QPointer<QObject> owner)
{
    if (!owner)
        throw OwnerGone{};
    auto socket = std::make_unique<QWebSocket>();
    QWebSocket* raw = socket.get();
    auto ready = Completion::make();
    // The owner is the context of every watch: when it goes, the watches go
    // with the only references to ready, and this handshake ends at once
    // instead of waiting for a network event that may never be read.
    const QList<QMetaObject::Connection> watches = {
        QObject::connect(raw, &QWebSocket::connected, owner, [ready] { ready->succeed(); }),
        QObject::connect(raw, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), owner,
                         [ready, raw] {
                             ready->fail(std::make_exception_ptr(
                                 std::runtime_error(raw->errorString().toStdString())));
                         }),
        QObject::connect(raw, &QWebSocket::disconnected, owner,
                         [ready] {
                             ready->fail(std::make_exception_ptr(
                                 std::runtime_error("connection closed during the handshake")));
                         }),
    };
    raw->open(url);
    bool failed = false;
    bool ownerGone = false;
    std::exception_ptr error;
    try {
        co_await awaitCompletion(std::move(ready));
    } catch (const OwnerGone&) {
        ownerGone = true;
        error = std::current_exception();
    } catch (...) {
        failed = true;
        error = std::current_exception();
    }
    for (const auto& watch : watches)
        QObject::disconnect(watch);
    if (ownerGone) {
        // Resumed on a turn of its own, not inside a signal of the socket;
        // the loop may never turn again to run a deferred delete.
        socket.reset();
        std::rethrow_exception(error);
    }
    if (failed) {
        // This runs inside the socket's own signal: let it finish first.
        socket.release()->deleteLater();
        std::rethrow_exception(error);
    }
    co_return socket;
}

} // namespace

WsClient::WsClient(QString address, Scheduler& scheduler, const Clock& clock, Options options,
                   QObject* parent)
    : QObject(parent), address_(std::move(address)), scheduler_(scheduler), clock_(clock),
      connector_(options.connector ? std::move(options.connector) : platformConnector(this)),
      jitter_(options.jitter ? std::move(options.jitter) : JitterSource([] {
          return int(QRandomGenerator::global()->bounded(jitterBoundMs));
      }))
{}

WsClient::~WsClient()
{
    dispose();
}

WsClient::Connector WsClient::platformConnector(QObject* owner)
{
    return [owner = QPointer<QObject>(owner)](QUrl url) {
        return openPlatformSocket(std::move(url), owner);
    };
}

qint64 WsClient::backoffFor(int attempt)
{
    if (attempt <= 1)
        return 1'000;
    const qint64 seconds = qint64(1) << std::min(attempt - 1, 16);
    return std::min(seconds * 1'000, backoffCeilingMs);
}

QCoro::Task<> WsClient::connect()
{
    if (disposed_ || status_ == WsStatus::connecting || status_ == WsStatus::connected)
        co_return;
    closing_ = false;
    const quint64 generation = ++generation_;
    setStatus(WsStatus::connecting);
    if (generation != generation_)
        co_return; // closed by a listener of the status change
    const QPointer<WsClient> self(this);
    std::unique_ptr<QWebSocket> socket;
    QString failure;
    try {
        const QUrl url = parseAddress(address_);
        // Held by this frame: replacing the connector cannot free a running one.
        const Connector connector = connector_;
        socket = co_await connector(url);
        if (!socket || socket->state() != QAbstractSocket::ConnectedState)
            throw std::runtime_error("the connection ended before it was ready");
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    // A close, dispose or newer connect while waiting wins; a late socket is
    // dropped unused. (It must not be deleted inside its own signal.)
    if (!self || disposed_ || closing_ || generation != generation_) {
        if (socket)
            socket.release()->deleteLater();
        co_return;
    }
    if (!failure.isEmpty()) {
        logEvent(logtag::ws, QStringLiteral("连接失败：") + failure);
        onDisconnected();
        co_return;
    }
    adopt(std::move(socket));
}

void WsClient::adopt(std::unique_ptr<QWebSocket> owned)
{
    QWebSocket* socket = owned.release();
    socket->setParent(this);
    socket_ = socket;
    socket->setMaxAllowedIncomingMessageSize(quint64(maxMessageBytes));
    socket->setMaxAllowedIncomingFrameSize(quint64(maxMessageBytes));
    attempts_ = 0;
    lastFrameMs_ = clock_.monotonicMs();
    QObject::connect(socket, &QWebSocket::textMessageReceived, this, &WsClient::onMessage);
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                     [this, socket] { onSocketEnded(socket, socket->errorString()); });
    QObject::connect(socket, &QWebSocket::disconnected, this,
                     [this, socket] { onSocketEnded(socket, std::nullopt); });
    // Before the status change, so a listener that closes at once also stops it.
    startHeartbeat();
    setStatus(WsStatus::connected);
}

void WsClient::onMessage(const QString& raw)
{
    // Any message proves the connection alive, even one we cannot read.
    lastFrameMs_ = clock_.monotonicMs();
    std::optional<WsEvent> event = WsEvent::tryParse(raw);
    if (!event) {
        logEvent(logtag::ws, QStringLiteral("无法解析的报文：") + framePreview(raw));
        return;
    }
    if (!disposed_)
        emit events(*event);
}

void WsClient::onSocketEnded(QWebSocket* socket, const std::optional<QString>& error)
{
    // A socket reports its end once here: an error and the disconnection
    // that follows it are one event.
    if (socket != socket_)
        return;
    if (error)
        logEvent(logtag::ws, QStringLiteral("连接出错：") + *error);
    else if (socket->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData)
        logEvent(logtag::ws, QStringLiteral("报文超过 %1 字节，已拒收，连接重来").arg(maxMessageBytes));
    teardownSocket();
    onDisconnected();
}

void WsClient::onDisconnected()
{
    scheduler_.cancel(std::exchange(heartbeatTimer_, 0));
    if (disposed_)
        return;
    if (closing_) {
        setStatus(WsStatus::closed);
        return;
    }
    setStatus(WsStatus::reconnecting);
    if (closing_ || disposed_)
        return; // closed by a listener of the status change
    ++attempts_;
    const qint64 delay = backoffFor(attempts_) + jitter_();
    logEvent(logtag::ws, QStringLiteral("%1ms 后进行第 %2 次重连").arg(delay).arg(attempts_));
    scheduler_.cancel(std::exchange(reconnectTimer_, 0));
    reconnectTimer_ = scheduler_.schedule(delay, [this] {
        reconnectTimer_ = 0;
        if (!closing_ && !disposed_)
            spawn(connect(), logtag::ws.toString());
    });
}

void WsClient::startHeartbeat()
{
    scheduler_.cancel(std::exchange(heartbeatTimer_, 0));
    heartbeatTimer_ = scheduler_.schedule(heartbeatMs, [this] {
        heartbeatTimer_ = 0;
        onHeartbeat();
    });
}

void WsClient::onHeartbeat()
{
    if (lastFrameMs_ && clock_.monotonicMs() - *lastFrameMs_ > silenceLimitMs) {
        logEvent(logtag::ws, QStringLiteral("心跳超时（70s 无报文），强制重连"));
        forceReconnect();
        return;
    }
    startHeartbeat();
    send(QJsonObject{{QStringLiteral("type"), QStringLiteral("ping")}});
}

void WsClient::forceReconnect()
{
    teardownSocket();
    onDisconnected();
}

void WsClient::teardownSocket()
{
    scheduler_.cancel(std::exchange(heartbeatTimer_, 0));
    QWebSocket* socket = socket_;
    socket_ = nullptr;
    if (!socket)
        return;
    QObject::disconnect(socket, nullptr, this, nullptr);
    if (socket->state() == QAbstractSocket::UnconnectedState) {
        socket->deleteLater();
        return;
    }
    // close() flushes what was sent and ends the connection; the socket goes
    // once it is down (or with this client). Errors of the close are of no
    // interest any more.
    QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    socket->close();
}

void WsClient::cancelTimers()
{
    scheduler_.cancel(std::exchange(heartbeatTimer_, 0));
    scheduler_.cancel(std::exchange(reconnectTimer_, 0));
}

bool WsClient::send(const QJsonObject& frame)
{
    if (!socket_ || status_ != WsStatus::connected) {
        logEvent(logtag::ws,
                 QStringLiteral("未连接，丢弃发送：") + compactJsonText(redactSecrets(frame)));
        return false;
    }
    socket_->sendTextMessage(compactJsonText(frame));
    return true;
}

QCoro::Task<> WsClient::close(bool graceful)
{
    closing_ = true;
    ++generation_;
    cancelTimers();
    if (graceful && status_ == WsStatus::connected && socket_)
        send(QJsonObject{{QStringLiteral("type"), QStringLiteral("close")}});
    teardownSocket();
    setStatus(WsStatus::closed);
    co_return;
}

void WsClient::dispose()
{
    if (disposed_)
        return;
    closing_ = true;
    disposed_ = true;
    ++generation_;
    cancelTimers();
    teardownSocket();
}

void WsClient::setStatus(WsStatus status)
{
    if (disposed_ || status == status_)
        return;
    status_ = status;
    emit statusChanges(status);
}

} // namespace tessaro
