#pragma once

#include "fake_reply.h"
#include "fake_ws_hub.h"
#include "recorded_request.h"

#include <QAbstractHttpServer>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>

class QSslCertificate;
class QSslKey;
class QTcpSocket;

namespace tessaro::test {

// The messaging server of the integration tests: HTTP(S) and the "/wss"
// WebSocket on one loopback port, with scriptable replies per path and a
// record of every request and frame. It keeps each socket, so a reply can be
// delayed, held back, cut off or refused. Later fixtures keep their state
// (users, conversations, ...) in handlers registered with addRoute.
class FakeMessagingServer final : public QAbstractHttpServer {
    Q_OBJECT

public:
    using Handler = std::function<FakeReply(const RecordedRequest&)>;
    // Sends the reply of one request; only the first call counts, and
    // nothing is sent once the connection or the server is gone.
    using Responder = std::function<void(const FakeReply&)>;
    using DeferredHandler = std::function<void(const RecordedRequest&, Responder)>;

    explicit FakeMessagingServer(QObject* parent = nullptr);
    ~FakeMessagingServer() override;

    // Listens on 127.0.0.1, on a free port unless one is given. Call one of them once.
    [[nodiscard]] bool start(quint16 port = 0);
    [[nodiscard]] bool startTls(const QSslCertificate& certificate, const QSslKey& key);

    [[nodiscard]] quint16 port() const { return port_; }
    [[nodiscard]] bool isTls() const { return tls_; }
    // "http://127.0.0.1:PORT" (https in TLS mode): what TESSARO_SERVER takes.
    [[nodiscard]] QString origin() const;
    [[nodiscard]] QUrl url(const QString& path) const;
    // "ws://127.0.0.1:PORT/wss" (wss in TLS mode).
    [[nodiscard]] QUrl wsUrl() const;

    // The handler answers every request to exactly this path, any method.
    void addRoute(const QString& path, Handler handler);
    // The handler answers when its work is done (a fake whose answer waits
    // for other asynchronous work), through the responder it is given.
    void addDeferredRoute(const QString& path, DeferredHandler handler);
    void setReply(const QString& path, const FakeReply& reply);
    // Answered in order; the last one answers every later request.
    void setReplies(const QString& path, const QList<FakeReply>& replies);
    // The next request to that path gets its usual answer held (see
    // releaseHeld); the later ones get theirs at once.
    void holdNext(const QString& path);
    void removeRoute(const QString& path);
    // For paths without a route: by default HTTP 404 with the envelope
    // {code 404, msg "not found"}.
    void setDefaultReply(const FakeReply& reply) { defaultReply_ = reply; }

    [[nodiscard]] const QList<RecordedRequest>& requests() const { return requests_; }
    [[nodiscard]] QList<RecordedRequest> requestsTo(const QString& path) const;
    // Paths that got the default reply, in arrival order.
    [[nodiscard]] const QStringList& unscriptedPaths() const { return unscripted_; }
    void clearRecords();
    // Runs the event loop until count requests are recorded or the time is up.
    bool waitForRequests(int count, int timeoutMs = 5000);

    // On: the port stops listening (new connections are refused) and every
    // open HTTP connection is aborted. Off: listens again on the same port.
    bool setRefusing(bool on);
    [[nodiscard]] bool isRefusing() const { return refusing_; }
    // Sends every held reply now; returns how many went out.
    int releaseHeld();
    // Sends only the reply held longest; false when none was held. For a
    // reply its client gave up on while a later request is held too.
    bool releaseOldestHeld();
    [[nodiscard]] int heldCount() const { return int(held_.size()); }
    void dropHttpConnections();

    [[nodiscard]] FakeWsHub& ws() { return *ws_; }

    // The request whose handler runs now, on any server; null between
    // requests. What a fake writes for the client to show follows its
    // language (fake_state_helpers.h).
    [[nodiscard]] static const RecordedRequest* answering();

signals:
    // After the request is recorded and its reply sent, scheduled or held.
    void requestRecorded(int index);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    struct Held {
        QPointer<QTcpSocket> socket;
        FakeReply reply;
    };

    [[nodiscard]] FakeReply replyFor(const RecordedRequest& request);
    void dispatch(QTcpSocket* socket, const FakeReply& reply);
    void write(QTcpSocket* socket, const FakeReply& reply);
    void acceptWebSockets();

    quint16 port_ = 0;
    bool tls_ = false;
    bool refusing_ = false;
    QHash<QString, Handler> routes_;
    QHash<QString, DeferredHandler> deferredRoutes_;
    FakeReply defaultReply_;
    QList<RecordedRequest> requests_;
    QStringList unscripted_;
    QList<Held> held_;
    QList<QPointer<QTcpSocket>> sockets_;
    std::unique_ptr<FakeWsHub> ws_;
};

} // namespace tessaro::test
