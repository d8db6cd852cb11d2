#pragma once

#include <QByteArray>
#include <QList>
#include <QCoroTask>
#include <QObject>
#include <QUrl>
#include <stdexcept>

class QNetworkAccessManager;

namespace tessaro {

class Scheduler;

// A GET that did not give a usable answer: no connection, a time-out, a
// status other than 200, a body over the size limit.
class HttpFetchError : public std::runtime_error {
public:
    explicit HttpFetchError(const QString& message);
    [[nodiscard]] QString message() const { return QString::fromUtf8(what()); }
};

// Any answer with a status (4xx and 5xx included) and its body.
struct PlainHttpReply {
    int status = 0;
    QByteArray body;
};

// A client for outside addresses that are not the messaging server's JSON
// interface. It sends none of the session headers, verifies certificates,
// follows a redirect only within the same origin and reads at most
// maxBodyBytes. Its time-outs run on the injected scheduler: the answer's head
// must arrive within the larger of the two limits (connecting, sending and the
// server's wait together), then no more than receiveTimeoutMs may pass
// between any two parts of the answer.
class PlainHttpClient final : public QObject {
    Q_OBJECT
public:
    struct Limits {
        qint64 connectTimeoutMs = 10'000;
        qint64 receiveTimeoutMs = 10'000;
        qint64 maxBodyBytes = 1 << 20;
    };

    PlainHttpClient(Scheduler& scheduler, Limits limits, QObject* parent = nullptr);
    ~PlainHttpClient() override;

    [[nodiscard]] const Limits& limits() const { return limits_; }

    // The body of a 200 answer; anything else throws HttpFetchError.
    QCoro::Task<QByteArray> get(QUrl url);
    // Any answer with a status of at most 599, with the given request
    // headers. Only http(s) addresses are fetched; no answer, a time-out, an
    // address of another scheme or a body over the limit throw HttpFetchError.
    QCoro::Task<PlainHttpReply> fetch(QUrl url, QList<std::pair<QByteArray, QByteArray>> headers);

private:
    Scheduler& scheduler_;
    Limits limits_;
    QNetworkAccessManager* nam_;
};

} // namespace tessaro
