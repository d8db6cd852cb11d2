#pragma once

#include "recorded_request.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>

namespace tessaro::test {

// What the fake messaging server answers to one HTTP request: a well-formed
// HTTP/1.1 response by default, or one of the faults a client must survive.
// QNetworkAccessManager resends a request whose connection ends before a whole
// response head arrived, so closeAtOnce, verbatim garbage and a reset inside
// the head reach the server more than once; a reset after the head, once.
struct FakeReply {
    enum class Fault {
        none,
        // The connection is aborted as soon as the request is read; nothing is written.
        closeAtOnce,
        // Part of the response is written, then the connection is aborted.
        resetMidReply,
        // `verbatim` is written as it is (no status line of ours), then the connection closes.
        verbatim,
        // A 200 head, then a body that never ends: written as fast as the client
        // takes it (never more than a little is buffered here) until it hangs up
        // or `endlessBodyBytes` went out; then the connection stays open with
        // nothing more, so a client that reads on waits for good.
        // `announcedLength` >= 0 is sent as the Content-Length.
        endless,
    };

    int status = 200;
    // Empty: the usual reason phrase for the status ("Status" for unusual ones).
    QByteArray reasonPhrase;
    // Empty: no Content-Type header.
    QByteArray contentType = QByteArrayLiteral("application/json");
    RawHeaders headers;
    QByteArray body;
    Fault fault = Fault::none;
    // For resetMidReply: how many bytes of the response go out before the reset;
    // negative means the head and half of the body.
    qint64 resetAfterBytes = -1;
    QByteArray verbatimBytes;
    qint64 announcedLength = -1;
    // Real time on the server's side, so keep it short.
    int delayMs = 0;
    // Parked until FakeMessagingServer::releaseHeld(); a client time-out sees no answer at all.
    bool held = false;
    // Sends "Connection: close" and closes the connection after the response.
    bool closeConnection = false;

    // The messaging server's envelope {code, msg, data, count}.
    [[nodiscard]] static FakeReply envelope(const QJsonValue& code, const QString& msg = {},
                                            const QJsonValue& data = QJsonValue::Null,
                                            const QJsonValue& count = 0, int status = 200);
    // The success envelope: code 0, an empty msg.
    [[nodiscard]] static FakeReply ok(const QJsonValue& data = QJsonValue::Null,
                                      const QJsonValue& count = 0);
    // Any JSON document as the body (an array, an object without the envelope's keys).
    [[nodiscard]] static FakeReply json(const QJsonValue& document, int status = 200);
    // Any body with any status: HTML pages, plain text, broken JSON.
    [[nodiscard]] static FakeReply raw(int status, const QByteArray& body,
                                       const QByteArray& contentType = "text/plain; charset=utf-8");
    [[nodiscard]] static FakeReply empty(int status = 200);
    [[nodiscard]] static FakeReply closeAtOnce();
    [[nodiscard]] static FakeReply verbatim(const QByteArray& bytes);
    [[nodiscard]] static FakeReply endless(qint64 announcedLength = -1);
    // Four times the client's cap on a reply. Without a bound the writer and
    // the client's network thread run flat out over loopback, and a client
    // whose reply was cut off has that thread draining what keeps coming for
    // as long as the machine is busy before it gets to the next request.
    static constexpr qint64 endlessBodyBytes = 64LL * 1024 * 1024;

    [[nodiscard]] FakeReply resetAfter(qint64 bytes = -1) const;
    [[nodiscard]] FakeReply delayedBy(int ms) const;
    [[nodiscard]] FakeReply heldUntilReleased() const;
    [[nodiscard]] FakeReply closingConnection() const;

    // The status line and headers, ending with the blank line.
    [[nodiscard]] QByteArray head() const;
    // The complete HTTP/1.1 response.
    [[nodiscard]] QByteArray wire() const { return head() + body; }
    // The bytes written before a resetMidReply fault aborts the connection.
    [[nodiscard]] QByteArray bytesBeforeReset() const;
};

} // namespace tessaro::test
