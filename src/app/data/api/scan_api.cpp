#include "data/api/scan_api.h"

#include "core/net/api_client.h"
#include "core/util/log.h"

#include <QRegularExpression>

namespace tessaro {

std::optional<QString> ScanApi::pathOnServer(const QString& apiBase, const QString& scanned)
{
    QString path;
    // Scheme and host compare without case; the base must be followed by
    // its own path, so "https://host.evil" or "https://host@evil" never pass.
    if (!apiBase.isEmpty() && scanned.startsWith(apiBase, Qt::CaseInsensitive)) {
        path = scanned.mid(apiBase.size());
        if (!path.startsWith(u'/'))
            return std::nullopt;
    } else {
        static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.\\-]*:"));
        if (scheme.match(scanned).hasMatch())
            return std::nullopt;
        path = scanned.startsWith(u'/') ? scanned : u'/' + scanned;
    }
    // "//host/..." would name another server.
    if (path.startsWith(u"//") || path.startsWith(u"/\\"))
        return std::nullopt;
    return path;
}

QCoro::Task<QJsonObject> ScanApi::verify(QString path, QString token)
{
    const std::optional<QString> onServer = pathOnServer(client_.apiBase(), path);
    if (!onServer) {
        // The scanned text may carry a token: it is not written out.
        logEvent(logtag::net, QStringLiteral("扫码地址不在服务器上，不发送"));
        throw UnknownApiException();
    }
    auto verifying = client_.postMap(*onServer, QJsonObject{{QStringLiteral("realToken"), token}},
                                     {.notify = false});
    co_return co_await std::move(verifying);
}

} // namespace tessaro
