#include "fake_messaging_server.h"

#include <QHttpServerRequest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <memory>
#include <utility>

namespace tessaro::test {

namespace {

QByteArray methodName(QHttpServerRequest::Method method)
{
    const char* key = QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(int(method));
    return key ? QByteArray(key).toUpper() : QByteArrayLiteral("UNKNOWN");
}

RecordedRequest recordOf(const QHttpServerRequest& request)
{
    RecordedRequest record;
    record.method = methodName(request.method());
    record.path = request.url().path();
    record.query = request.query();
    record.headers = request.headers();
    record.body = request.body();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(record.body, &error);
    if (error.error == QJsonParseError::NoError) {
        if (doc.isObject())
            record.json = doc.object();
        else if (doc.isArray())
            record.json = doc.array();
    }
    const QByteArray contentType = record.header("Content-Type");
    if (contentType.trimmed().toLower().startsWith("multipart/form-data")) {
        if (auto parts = parseMultipart(contentType, record.body))
            record.parts = std::move(*parts);
    }
    return record;
}

// The same test the base class makes before it offers the socket for an upgrade.
bool isWebSocketUpgrade(const QHttpServerRequest& request)
{
    bool websocket = false;
    bool connectionUpgrade = false;
    for (const auto& [name, value] : request.headers()) {
        if (name.compare("upgrade", Qt::CaseInsensitive) == 0)
            websocket = value.trimmed().compare("websocket", Qt::CaseInsensitive) == 0;
        else if (name.compare("connection", Qt::CaseInsensitive) == 0)
            connectionUpgrade = value.toLower().contains("upgrade");
    }
    return websocket && connectionUpgrade;
}

qint64 pendingBytes(QTcpSocket* socket)
{
    qint64 pending = socket->bytesToWrite();
    if (auto* ssl = qobject_cast<QSslSocket*>(socket))
        pending += ssl->encryptedBytesToWrite();
    return pending;
}

// Aborts once what was written has left, so the peer sees the bytes and then
// the connection end instead of losing the bytes to the abort.
void abortWhenWritten(QTcpSocket* socket)
{
    socket->flush();
    if (pendingBytes(socket) == 0) {
        socket->abort();
        return;
    }
    const auto check = [socket] {
        if (pendingBytes(socket) == 0)
            socket->abort();
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, check);
    if (auto* ssl = qobject_cast<QSslSocket*>(socket))
        QObject::connect(ssl, &QSslSocket::encryptedBytesWritten, ssl, check);
}

// A body that never ends: more of it whenever the last piece has left.
void writeEndlessly(QTcpSocket* socket, const FakeReply& reply)
{
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: " + reply.contentType + "\r\n";
    if (reply.announcedLength >= 0)
        head += "Content-Length: " + QByteArray::number(reply.announcedLength) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    const QByteArray piece(64 * 1024, ' ');
    const auto more = [socket, piece, written = std::make_shared<qint64>(0)] {
        if (socket->state() == QAbstractSocket::ConnectedState &&
            pendingBytes(socket) < 256 * 1024 && *written < FakeReply::endlessBodyBytes) {
            socket->write(piece);
            *written += piece.size();
        }
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, more);
    if (auto* ssl = qobject_cast<QSslSocket*>(socket))
        QObject::connect(ssl, &QSslSocket::encryptedBytesWritten, ssl, more);
    more();
}

} // namespace

FakeMessagingServer::FakeMessagingServer(QObject* parent)
    : QAbstractHttpServer(parent), defaultReply_(FakeReply::envelope(
                                       404, QStringLiteral("not found"), QJsonValue::Null, 0, 404)),
      ws_(std::make_unique<FakeWsHub>(this))
{
    connect(this, &QAbstractHttpServer::newWebSocketConnection, this,
            &FakeMessagingServer::acceptWebSockets);
}

FakeMessagingServer::~FakeMessagingServer()
{
    ws_.reset();
    for (const QPointer<QTcpSocket>& socket : std::as_const(sockets_)) {
        if (socket)
            socket->abort();
    }
}

bool FakeMessagingServer::start(quint16 port)
{
    port_ = listen(QHostAddress::LocalHost, port);
    return port_ != 0;
}

bool FakeMessagingServer::startTls(const QSslCertificate& certificate, const QSslKey& key)
{
    sslSetup(certificate, key);
    tls_ = true;
    return start();
}

QString FakeMessagingServer::origin() const
{
    return QStringLiteral("%1://127.0.0.1:%2").arg(tls_ ? u"https" : u"http").arg(port_);
}

QUrl FakeMessagingServer::url(const QString& path) const
{
    return QUrl(origin() + path);
}

QUrl FakeMessagingServer::wsUrl() const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3")
                    .arg(tls_ ? u"wss" : u"ws")
                    .arg(port_)
                    .arg(FakeWsHub::path));
}

void FakeMessagingServer::addRoute(const QString& path, Handler handler)
{
    deferredRoutes_.remove(path);
    routes_.insert(path, std::move(handler));
}

void FakeMessagingServer::addDeferredRoute(const QString& path, DeferredHandler handler)
{
    routes_.remove(path);
    deferredRoutes_.insert(path, std::move(handler));
}

void FakeMessagingServer::setReply(const QString& path, const FakeReply& reply)
{
    addRoute(path, [reply](const RecordedRequest&) { return reply; });
}

void FakeMessagingServer::setReplies(const QString& path, const QList<FakeReply>& replies)
{
    Q_ASSERT(!replies.isEmpty());
    auto queue = std::make_shared<QList<FakeReply>>(replies);
    addRoute(path, [queue](const RecordedRequest&) {
        return queue->size() > 1 ? queue->takeFirst() : queue->first();
    });
}

void FakeMessagingServer::holdNext(const QString& path)
{
    Q_ASSERT(!deferredRoutes_.contains(path));
    const auto route = routes_.constFind(path);
    const Handler usual = route != routes_.cend() ? *route : Handler{};
    auto pending = std::make_shared<bool>(true);
    addRoute(path, [this, usual, pending](const RecordedRequest& request) {
        const FakeReply reply = usual ? usual(request) : defaultReply_;
        return std::exchange(*pending, false) ? reply.heldUntilReleased() : reply;
    });
}

void FakeMessagingServer::removeRoute(const QString& path)
{
    routes_.remove(path);
    deferredRoutes_.remove(path);
}

QList<RecordedRequest> FakeMessagingServer::requestsTo(const QString& path) const
{
    QList<RecordedRequest> matching;
    for (const RecordedRequest& request : requests_) {
        if (request.path == path)
            matching.append(request);
    }
    return matching;
}

void FakeMessagingServer::clearRecords()
{
    requests_.clear();
    unscripted_.clear();
}

bool FakeMessagingServer::waitForRequests(int count, int timeoutMs)
{
    return QTest::qWaitFor([&] { return requests_.size() >= count; }, timeoutMs);
}

bool FakeMessagingServer::setRefusing(bool on)
{
    refusing_ = on;
    bool ok = true;
    for (QTcpServer* server : servers()) {
        if (on) {
            server->close();
        } else if (!server->isListening() && !server->listen(QHostAddress::LocalHost, port_)) {
            qWarning("FakeMessagingServer: cannot listen on port %u again: %s", port_,
                     qPrintable(server->errorString()));
            ok = false;
        }
    }
    if (on)
        dropHttpConnections();
    return ok;
}

int FakeMessagingServer::releaseHeld()
{
    const QList<Held> held = std::exchange(held_, {});
    for (const Held& entry : held)
        write(entry.socket, entry.reply);
    return int(held.size());
}

bool FakeMessagingServer::releaseOldestHeld()
{
    if (held_.isEmpty())
        return false;
    const Held oldest = held_.takeFirst();
    write(oldest.socket, oldest.reply);
    return true;
}

void FakeMessagingServer::dropHttpConnections()
{
    const QList<QPointer<QTcpSocket>> sockets = std::exchange(sockets_, {});
    for (const QPointer<QTcpSocket>& socket : sockets) {
        if (socket)
            socket->abort();
    }
}

namespace {

const RecordedRequest* answeringNow = nullptr;

// Marks the request whose handler runs, for as long as it runs (a handler
// that answers another server's request inside restores the outer one).
class Answering {
public:
    explicit Answering(const RecordedRequest& request)
        : outer_(std::exchange(answeringNow, &request))
    {}
    ~Answering() { answeringNow = outer_; }
    Answering(const Answering&) = delete;
    Answering& operator=(const Answering&) = delete;

private:
    const RecordedRequest* outer_;
};

} // namespace

const RecordedRequest* FakeMessagingServer::answering()
{
    return answeringNow;
}

bool FakeMessagingServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    // A connection the client opened before the server went down (an idle
    // keep-alive one, never seen by dropHttpConnections) must not get
    // through while it is down.
    if (refusing_) {
        socket->abort();
        return true;
    }
    // The base class asks about a WebSocket upgrade before it takes the socket
    // over: true lets the handshake go on, false ends in missingHandler.
    if (isWebSocketUpgrade(request))
        return request.url().path() == FakeWsHub::path;

    sockets_.removeAll(nullptr);
    if (!sockets_.contains(socket))
        sockets_.append(socket);

    RecordedRequest record = recordOf(request);
    record.index = int(requests_.size());
    requests_.append(record);
    if (const auto deferred = deferredRoutes_.constFind(record.path);
        deferred != deferredRoutes_.cend()) {
        auto answered = std::make_shared<bool>(false);
        // A copy runs: see replyFor.
        const DeferredHandler handler = *deferred;
        const Answering answering(record);
        handler(record, [server = QPointer(this), guard = QPointer(socket),
                         answered](const FakeReply& reply) {
            if (std::exchange(*answered, true) || !server)
                return;
            server->dispatch(guard, reply);
        });
        emit requestRecorded(record.index);
        return true;
    }
    const FakeReply reply = replyFor(record);
    dispatch(socket, reply);
    emit requestRecorded(record.index);
    return true;
}

void FakeMessagingServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket)
{
    if (isWebSocketUpgrade(request)) {
        ws_->noteRejected(request.url().path());
        write(socket, FakeReply::raw(404, "no WebSocket here").closingConnection());
        return;
    }
    // handleRequest answers every other request; this only guards a base class change.
    unscripted_.append(request.url().path());
    write(socket, defaultReply_);
}

FakeReply FakeMessagingServer::replyFor(const RecordedRequest& request)
{
    const auto route = routes_.constFind(request.path);
    if (route == routes_.cend()) {
        unscripted_.append(request.path);
        return defaultReply_;
    }
    // A handler may add routes while it runs (an upload serves its file, a
    // sign-in its card). The table may then move its entries, and a handler
    // whose captures live inside the table would read freed memory: so a
    // copy runs.
    const Handler handler = *route;
    const Answering answering(request);
    return handler(request);
}

void FakeMessagingServer::dispatch(QTcpSocket* socket, const FakeReply& reply)
{
    if (reply.held) {
        held_.append({socket, reply});
        return;
    }
    if (reply.delayMs > 0) {
        QTimer::singleShot(reply.delayMs, this,
                           [this, guard = QPointer(socket), reply] { write(guard, reply); });
        return;
    }
    write(socket, reply);
}

void FakeMessagingServer::write(QTcpSocket* socket, const FakeReply& reply)
{
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    switch (reply.fault) {
    case FakeReply::Fault::closeAtOnce:
        socket->abort();
        return;
    case FakeReply::Fault::verbatim:
        socket->write(reply.verbatimBytes);
        socket->disconnectFromHost();
        return;
    case FakeReply::Fault::resetMidReply:
        socket->write(reply.bytesBeforeReset());
        abortWhenWritten(socket);
        return;
    case FakeReply::Fault::endless:
        writeEndlessly(socket, reply);
        return;
    case FakeReply::Fault::none:
        socket->write(reply.wire());
        if (reply.closeConnection)
            socket->disconnectFromHost();
        return;
    }
}

void FakeMessagingServer::acceptWebSockets()
{
    while (hasPendingWebSocketConnections()) {
        if (auto socket = nextPendingWebSocketConnection())
            ws_->adopt(std::move(socket));
    }
}

} // namespace tessaro::test
