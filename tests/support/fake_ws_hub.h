#pragma once

#include "recorded_request.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketProtocol>
#include <memory>

namespace tessaro::test {

// The WebSocket side of the fake messaging server: it takes the sockets that
// finished their handshake, records every frame both ways per connection and
// lets a test push, replay, relay and drop frames and connections.
// Connections are numbered from 0 in the order they were accepted; a number
// stays valid (with its records) after the connection ends.
class FakeWsHub final : public QObject {
    Q_OBJECT

public:
    // The only path a client may open; the server answers an upgrade to any
    // other path with HTTP 404 before the handshake.
    static constexpr QStringView path = u"/wss";

    struct Connection {
        int id = -1;
        QUrl url;
        RawHeaders handshakeHeaders;
        // Handed out in "init"; fixed per connection ("client-<id + 1>").
        QString clientId;
        QStringList received;
        QStringList sent;
        bool open = true;
    };

    explicit FakeWsHub(QObject* parent = nullptr);
    ~FakeWsHub() override;

    // Called by the server for each finished handshake and each refused path.
    void adopt(std::unique_ptr<QWebSocket> socket);
    void noteRejected(const QString& rejectedPath);

    // On (the default): every new connection gets {"type":"init","client_id":...} at once.
    void setAutoInit(bool on) { autoInit_ = on; }
    // On (the default): a {"type":"ping"} frame is answered with {"type":"pong"}.
    // Off keeps the server silent, as a connection that went dead would.
    void setAnswerPings(bool on) { answerPings_ = on; }

    [[nodiscard]] int connectionCount() const { return int(entries_.size()); }
    [[nodiscard]] QList<int> openConnections() const;
    [[nodiscard]] Connection connection(int id) const;
    [[nodiscard]] QStringList received(int id) const { return connection(id).received; }
    [[nodiscard]] QStringList sent(int id) const { return connection(id).sent; }
    [[nodiscard]] const QStringList& rejectedPaths() const { return rejectedPaths_; }

    // Sends "init" with clientId, or with the connection's own id when empty;
    // returns the id sent, or an empty text when the connection is closed.
    QString sendInit(int id, const QString& clientId = {});
    // Any text, JSON or not.
    bool push(int id, const QString& text);
    // {"type": type, "data": data (left out when undefined), ...top}.
    bool pushFrame(int id, const QString& type, const QJsonValue& data = QJsonValue::Undefined,
                   const QJsonObject& top = {});
    // Returns how many open connections got the text.
    int pushToAll(const QString& text);
    // Sends again the sentIndex-th frame this connection was sent.
    bool replay(int id, int sentIndex);
    // From now on every frame received on a is sent on to b, and the other way round.
    void relay(int a, int b);

    // Ends the TCP connection without a close frame.
    bool drop(int id);
    // Writes the start of a text frame that never completes, then ends the TCP connection.
    bool dropMidFrame(int id);
    // A close frame with that code; the client's answer ends the connection.
    bool close(int id, QWebSocketProtocol::CloseCode code = QWebSocketProtocol::CloseCodeNormal,
               const QString& reason = {});
    void dropAll();

    // These run the event loop until the condition holds or the time is up.
    bool waitForConnections(int count, int timeoutMs = 5000);
    bool waitForFrames(int id, int count, int timeoutMs = 5000);
    bool waitForClosed(int id, int timeoutMs = 5000);

signals:
    void connected(int id);
    void disconnected(int id);
    void frameReceived(int id, const QString& text);
    void rejected(const QString& path);

private:
    struct Entry {
        Connection info;
        QPointer<QWebSocket> socket;
        int relayTo = -1;
    };

    [[nodiscard]] QWebSocket* openSocket(int id) const;
    bool sendText(int id, const QString& text);
    void onText(int id, const QString& text);
    void onDisconnected(int id);

    QList<Entry> entries_;
    QStringList rejectedPaths_;
    bool autoInit_ = true;
    bool answerPings_ = true;
};

} // namespace tessaro::test
