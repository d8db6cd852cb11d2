/*
 * Builds the fake server's HTTP replies and renders them as HTTP/1.1 bytes. The JSON factories
 * feed one another: ok calls envelope, envelope calls json, and json gets its body from toBody.
 * The modifiers leave the original alone and return a changed copy, so they chain, as in
 * ok().delayedBy(50).closingConnection(). Nothing is sent or delayed here: delays, holds and
 * faults are only recorded in the fields for whoever writes the reply.
 */
#include "fake_reply.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tessaro::test {

namespace {

QByteArray reasonFor(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "Status";
    }
}

QByteArray toBody(const QJsonValue& document)
{
    if (document.isArray())
        return QJsonDocument(document.toArray()).toJson(QJsonDocument::Compact);
    if (document.isObject())
        return QJsonDocument(document.toObject()).toJson(QJsonDocument::Compact);
    // A bare scalar: wrap it in an array and strip the brackets.
    const QByteArray wrapped = QJsonDocument(QJsonArray{document}).toJson(QJsonDocument::Compact);
    // The text "hi" is wrapped as ["hi"], 6 bytes, and the middle 4 are "hi" with its quotes. This
    // relies on the compact form, which puts no spaces or line breaks inside the brackets.
    return wrapped.mid(1, wrapped.size() - 2);
}

} // namespace

FakeReply FakeReply::envelope(const QJsonValue& code, const QString& msg, const QJsonValue& data,
                              const QJsonValue& count, int status)
{
    // Qt drops a key whose value is Undefined, so passing that as data or count leaves the key
    // out, while Null is sent as null.
    return json(QJsonObject{{"code", code}, {"msg", msg}, {"data", data}, {"count", count}},
                status);
}

FakeReply FakeReply::ok(const QJsonValue& data, const QJsonValue& count)
{
    return envelope(0, QString(), data, count);
}

FakeReply FakeReply::json(const QJsonValue& document, int status)
{
    FakeReply reply;
    reply.status = status;
    reply.body = toBody(document);
    return reply;
}

FakeReply FakeReply::raw(int status, const QByteArray& body, const QByteArray& contentType)
{
    FakeReply reply;
    reply.status = status;
    reply.body = body;
    reply.contentType = contentType;
    return reply;
}

FakeReply FakeReply::empty(int status)
{
    // The empty content type is passed on purpose: leaving it out would make raw use its
    // text/plain default, and head would then write a Content-Type line.
    return raw(status, QByteArray(), QByteArray());
}

FakeReply FakeReply::closeAtOnce()
{
    FakeReply reply;
    reply.fault = Fault::closeAtOnce;
    return reply;
}

FakeReply FakeReply::verbatim(const QByteArray& bytes)
{
    FakeReply reply;
    reply.fault = Fault::verbatim;
    reply.verbatimBytes = bytes;
    return reply;
}

FakeReply FakeReply::endless(qint64 announcedLength)
{
    FakeReply reply;
    reply.fault = Fault::endless;
    reply.announcedLength = announcedLength;
    return reply;
}

FakeReply FakeReply::resetAfter(qint64 bytes) const
{
    FakeReply copy = *this;
    // A reply carries a single fault, so this replaces one set earlier. A negative count is kept
    // as it is and resolved in bytesBeforeReset.
    copy.fault = Fault::resetMidReply;
    copy.resetAfterBytes = bytes;
    return copy;
}

FakeReply FakeReply::delayedBy(int ms) const
{
    FakeReply copy = *this;
    copy.delayMs = ms;
    return copy;
}

FakeReply FakeReply::heldUntilReleased() const
{
    FakeReply copy = *this;
    copy.held = true;
    return copy;
}

FakeReply FakeReply::closingConnection() const
{
    FakeReply copy = *this;
    copy.closeConnection = true;
    return copy;
}

QByteArray FakeReply::head() const
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' +
                     (reasonPhrase.isEmpty() ? reasonFor(status) : reasonPhrase) + "\r\n";
    if (!contentType.isEmpty())
        out += "Content-Type: " + contentType + "\r\n";
    for (const auto& [name, value] : headers)
        out += name + ": " + value + "\r\n";
    // The length is taken from the body at the time of the call, so a body changed after the
    // factory still matches. Entries in headers are written unchecked above, so a Content-Length
    // put there would go out in addition to this one.
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    if (closeConnection)
        out += "Connection: close\r\n";
    out += "\r\n";
    return out;
}

QByteArray FakeReply::bytesBeforeReset() const
{
    const QByteArray all = wire();
    // Zero is a real count and sends nothing. A count beyond the end gives the whole response,
    // since left stops at the last byte.
    if (resetAfterBytes >= 0)
        return all.left(resetAfterBytes);
    const QByteArray headBytes = head();
    // Without a body there is nothing to cut in half but the head itself.
    if (body.isEmpty())
        return headBytes.left(headBytes.size() / 2);
    // The division rounds down: an 11-byte body sends 5 bytes after the head, and a 1-byte body
    // sends the head alone. Either way the body falls short of the announced Content-Length.
    return headBytes + body.left(body.size() / 2);
}

} // namespace tessaro::test
