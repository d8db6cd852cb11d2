/*
 * Keeps one entry per adopted WebSocket in a list whose index is the connection's id, so entries
 * are only ever appended and the records outlive the socket. Text frames go out through sendText,
 * which asks openSocket whether the connection can still take one and records what it sent.
 * Incoming text passes through onText, which records, answers pings, relays and then signals; the
 * end of a connection passes through onDisconnected. All of it runs on the event loop, which the
 * waitFor functions spin while they check the same entries.
 */
#include "fake_ws_hub.h"

#include <QJsonDocument>
#include <QTcpSocket>
#include <QTest>

namespace tessaro::test {

namespace {

QString compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

bool isPing(const QString& text)
{
    // Text that is not JSON parses to a null document, so it is simply not a ping.
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    return doc.isObject() && doc.object().value(QLatin1String("type")).toString() == u"ping";
}

// The TCP connection under a server-side QWebSocket. Qt gives no accessor, so
// look among the socket's own children and then among the server's sockets
// for the one with the same pair of ports.
QTcpSocket* tcpSocketOf(QWebSocket* socket, QObject* server)
{
    const auto matches = [socket](QTcpSocket* tcp) {
        return tcp->peerPort() == socket->peerPort() && tcp->localPort() == socket->localPort() &&
               tcp->peerAddress() == socket->peerAddress();
    };
    for (QTcpSocket* tcp : socket->findChildren<QTcpSocket*>()) {
        if (matches(tcp))
            return tcp;
    }
    if (server) {
        for (QTcpSocket* tcp : server->findChildren<QTcpSocket*>()) {
            if (matches(tcp))
                return tcp;
        }
    }
    // Null makes dropMidFrame fall back to aborting the whole WebSocket.
    return nullptr;
}

} // namespace

FakeWsHub::FakeWsHub(QObject* parent) : QObject(parent) {}

FakeWsHub::~FakeWsHub()
{
    for (Entry& entry : entries_) {
        if (entry.socket) {
            // Deleting an open socket can still emit disconnected; cutting the connection first
            // keeps onDisconnected from running on a hub that is being destroyed.
            entry.socket->disconnect(this);
            delete entry.socket.data();
        }
    }
}

void FakeWsHub::adopt(std::unique_ptr<QWebSocket> owned)
{
    QWebSocket* socket = owned.release();
    socket->setParent(this);
    const QUrl url = socket->requestUrl();
    // Taken before the append, so it equals the new entry's index; the first connection gets id 0
    // and "client-1".
    const int id = int(entries_.size());
    Entry entry;
    entry.info.id = id;
    entry.info.url = url;
    const QNetworkRequest handshake = socket->request();
    for (const QByteArray& name : handshake.rawHeaderList())
        entry.info.handshakeHeaders.append({name, handshake.rawHeader(name)});
    entry.info.clientId = QStringLiteral("client-%1").arg(id + 1);
    entry.socket = socket;
    entries_.append(std::move(entry));

    // The slots capture the id, not a reference to the entry, because a later append may move the
    // entries.
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this, id](const QString& text) { onText(id, text); });
    connect(socket, &QWebSocket::disconnected, this, [this, id] { onDisconnected(id); });

    // A socket that closed before the slots were connected will not signal again, so its end is
    // handled by hand: disconnected goes out, connected does not.
    if (socket->state() != QAbstractSocket::ConnectedState) {
        onDisconnected(id);
        return;
    }
    // Sent before the signal, so a slot on connected already finds "init" among the sent frames.
    if (autoInit_)
        sendInit(id);
    emit connected(id);
}

void FakeWsHub::noteRejected(const QString& rejectedPath)
{
    rejectedPaths_.append(rejectedPath);
    emit rejected(rejectedPath);
}

QList<int> FakeWsHub::openConnections() const
{
    QList<int> ids;
    for (const Entry& entry : entries_) {
        if (entry.info.open)
            ids.append(entry.info.id);
    }
    return ids;
}

FakeWsHub::Connection FakeWsHub::connection(int id) const
{
    if (id < 0 || id >= entries_.size())
        return {};
    return entries_[id].info;
}

QWebSocket* FakeWsHub::openSocket(int id) const
{
    if (id < 0 || id >= entries_.size() || !entries_[id].info.open)
        return nullptr;
    // Both checks are needed: open turns false only in onDisconnected, while a socket in its
    // closing handshake has already left ConnectedState.
    QWebSocket* socket = entries_[id].socket;
    return socket && socket->state() == QAbstractSocket::ConnectedState ? socket : nullptr;
}

bool FakeWsHub::sendText(int id, const QString& text)
{
    QWebSocket* socket = openSocket(id);
    if (!socket)
        return false;
    socket->sendTextMessage(text);
    entries_[id].info.sent.append(text);
    return true;
}

QString FakeWsHub::sendInit(int id, const QString& clientId)
{
    if (!openSocket(id))
        return {};
    // A clientId given here goes into this frame only; the connection's recorded one stays.
    const QString sentId = clientId.isEmpty() ? entries_[id].info.clientId : clientId;
    sendText(id, compact({{"type", "init"}, {"client_id", sentId}}));
    return sentId;
}

bool FakeWsHub::push(int id, const QString& text)
{
    return sendText(id, text);
}

bool FakeWsHub::pushFrame(int id, const QString& type, const QJsonValue& data,
                          const QJsonObject& top)
{
    QJsonObject frame = top;
    // Inserted after top was copied, so the type and data arguments win over the same keys in top.
    // A null data is written as null; only undefined is left out.
    frame.insert(QLatin1String("type"), type);
    if (!data.isUndefined())
        frame.insert(QLatin1String("data"), data);
    return sendText(id, compact(frame));
}

int FakeWsHub::pushToAll(const QString& text)
{
    int count = 0;
    for (int id = 0; id < entries_.size(); ++id)
        count += sendText(id, text) ? 1 : 0;
    return count;
}

bool FakeWsHub::replay(int id, int sentIndex)
{
    if (id < 0 || id >= entries_.size() || sentIndex < 0 ||
        sentIndex >= entries_[id].info.sent.size())
        return false;
    // The repeat is recorded as a new frame: after two sent frames, replay(id, 0) adds a third
    // equal to the first.
    return sendText(id, entries_[id].info.sent.at(sentIndex));
}

void FakeWsHub::relay(int a, int b)
{
    if (a < 0 || b < 0 || a >= entries_.size() || b >= entries_.size() || a == b)
        return;
    entries_[a].relayTo = b;
    entries_[b].relayTo = a;
}

bool FakeWsHub::drop(int id)
{
    QWebSocket* socket = openSocket(id);
    if (!socket)
        return false;
    socket->abort();
    return true;
}

bool FakeWsHub::dropMidFrame(int id)
{
    QWebSocket* socket = openSocket(id);
    if (!socket)
        return false;
    QTcpSocket* tcp = tcpSocketOf(socket, parent());
    if (!tcp) {
        qWarning("FakeWsHub: no TCP socket under connection %d; dropping it whole", id);
        socket->abort();
        return true;
    }
    // A final text frame announcing 256 bytes of payload, of which 10 arrive.
    QByteArray partial;
    // 0x81 is a final text frame, 126 says a 16-bit length follows, and 0x01 0x00 is that length:
    // 256.
    partial.append(char(0x81));
    partial.append(char(126));
    partial.append(char(0x01));
    partial.append(char(0x00));
    partial.append(QByteArray(10, 'x'));
    tcp->write(partial);
    // Pushes the bytes out first, since abort discards whatever is still buffered.
    tcp->flush();
    tcp->abort();
    return true;
}

bool FakeWsHub::close(int id, QWebSocketProtocol::CloseCode code, const QString& reason)
{
    QWebSocket* socket = openSocket(id);
    if (!socket)
        return false;
    socket->close(code, reason);
    return true;
}

void FakeWsHub::dropAll()
{
    for (int id = 0; id < entries_.size(); ++id)
        drop(id);
}

void FakeWsHub::onText(int id, const QString& text)
{
    Entry& entry = entries_[id];
    entry.info.received.append(text);
    if (answerPings_ && isPing(text))
        sendText(id, compact({{"type", "pong"}}));
    // Goes out through sendText, not onText, so a relayed frame cannot bounce back between the
    // pair. A ping is relayed too, even when answered here.
    if (entry.relayTo >= 0)
        sendText(entry.relayTo, text);
    emit frameReceived(id, text);
}

void FakeWsHub::onDisconnected(int id)
{
    Entry& entry = entries_[id];
    // Lets the end be handled once, whether adopt or the socket's signal reports it first.
    if (!entry.info.open)
        return;
    entry.info.open = false;
    // Deferred because this can run inside the socket's own signal.
    if (entry.socket)
        entry.socket->deleteLater();
    emit disconnected(id);
}

bool FakeWsHub::waitForConnections(int count, int timeoutMs)
{
    // Counts closed connections too, since entries stay.
    return QTest::qWaitFor([&] { return entries_.size() >= count; }, timeoutMs);
}

bool FakeWsHub::waitForFrames(int id, int count, int timeoutMs)
{
    return QTest::qWaitFor(
        [&] { return id < entries_.size() && entries_[id].info.received.size() >= count; },
        timeoutMs);
}

bool FakeWsHub::waitForClosed(int id, int timeoutMs)
{
    return QTest::qWaitFor([&] { return id < entries_.size() && !entries_[id].info.open; },
                           timeoutMs);
}

} // namespace tessaro::test
