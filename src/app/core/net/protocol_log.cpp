#include "core/net/protocol_log.h"

#include "core/util/log.h"
#include "core/util/redact.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tessaro {
namespace {

QString joined(const QString& a, const QString& b, const QString& c)
{
    return a + u' ' + b + u' ' + c;
}

bool isSdpKey(QStringView key)
{
    return key == u"sdp" || key == u"sdp_offer" || key == u"sdp_answer";
}

// A session description carries the ICE password and the host's addresses:
// only its length goes into a line. Under an "sdp" object the texts of
// "offer" and "answer" are descriptions too.
QJsonValue withoutSdp(const QJsonValue& value, bool insideSdp = false)
{
    if (value.isArray()) {
        QJsonArray items;
        for (const QJsonValue item : value.toArray())
            items.append(withoutSdp(item));
        return items;
    }
    if (!value.isObject())
        return value;
    QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const bool sdp =
            isSdpKey(it.key()) || (insideSdp && (it.key() == u"offer" || it.key() == u"answer"));
        if (sdp && it.value().isString())
            it.value() =
                QStringLiteral("<sdp %1 bytes>").arg(it.value().toString().toUtf8().size());
        else
            it.value() = withoutSdp(it.value(), it.key() == u"sdp");
    }
    return object;
}

// The same for a body that arrives as JSON text; a text without a
// description is left exactly as it came.
QJsonValue withoutSdpText(const QJsonValue& body)
{
    if (!body.isString())
        return withoutSdp(body);
    const QJsonDocument document = QJsonDocument::fromJson(body.toString().toUtf8());
    const QJsonValue parsed = document.isObject()  ? QJsonValue(document.object())
                              : document.isArray() ? QJsonValue(document.array())
                                                   : QJsonValue();
    if (parsed.isNull())
        return body;
    const QJsonValue cleaned = withoutSdp(parsed);
    return cleaned == parsed ? body : cleaned;
}

} // namespace

QString ProtocolLog::bodyText(const QJsonValue& body)
{
    switch (body.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return {};
    case QJsonValue::String:
        return body.toString();
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact));
    default:
        return QString::fromUtf8(QJsonDocument(QJsonArray{body}).toJson(QJsonDocument::Compact))
            .mid(1)
            .chopped(1);
    }
}

void ProtocolLog::httpRequest(const QString& method, const QString& path,
                              const QJsonValue& body) const
{
    if (!enabled_)
        return;
    // Request bodies of the sign-in and account calls carry an SMS code under "code".
    const QJsonValue masked = redactSecrets(withoutSdpText(body), RedactOptions{.maskCode = true});
    logEvent(logtag::net, joined(method, redactSecrets(path), bodyText(masked)));
}

void ProtocolLog::httpResponse(const QString& path, int status, const QJsonValue& body) const
{
    if (!enabled_)
        return;
    logEvent(logtag::net, joined(QString::number(status), redactSecrets(path),
                                 bodyText(redactSecrets(withoutSdpText(body)))));
}

void ProtocolLog::wsIn(const QJsonValue& frame) const
{
    if (!enabled_)
        return;
    logEvent(logtag::net, bodyText(redactSecrets(withoutSdpText(frame))));
}

} // namespace tessaro
