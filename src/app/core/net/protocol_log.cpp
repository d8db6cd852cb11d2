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
    const QJsonValue masked = redactSecrets(body, RedactOptions{.maskCode = true});
    logEvent(logtag::net, joined(method, redactSecrets(path), bodyText(masked)));
}

void ProtocolLog::httpResponse(const QString& path, int status, const QJsonValue& body) const
{
    if (!enabled_)
        return;
    logEvent(logtag::net,
             joined(QString::number(status), redactSecrets(path), bodyText(redactSecrets(body))));
}

void ProtocolLog::wsIn(const QJsonValue& frame) const
{
    if (!enabled_)
        return;
    logEvent(logtag::net, bodyText(redactSecrets(frame)));
}

} // namespace tessaro
