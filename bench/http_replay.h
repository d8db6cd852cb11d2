#pragma once

#include "fake_messaging_server.h"
#include "recorded_request.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace tessaro::test {

// A floor of the requests a client made: the same requests, one after the
// other, by a bare QNetworkAccessManager, replies read and dropped; ms, or
// -1 when one failed.
inline double replay(QNetworkAccessManager& network, const FakeMessagingServer& server,
                     const QList<RecordedRequest>& requests)
{
    QElapsedTimer timer;
    timer.start();
    for (const RecordedRequest& recorded : requests) {
        QNetworkRequest request(server.url(recorded.path));
        for (const auto& [name, value] : recorded.headers) {
            const QByteArray lower = name.toLower();
            if (lower == "authorization" || lower == "content-type")
                request.setRawHeader(name, value);
        }
        QNetworkReply* reply = network.sendCustomRequest(request, recorded.method, recorded.body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (!reply->isFinished())
            loop.exec();
        if (reply->readAll().isEmpty() || reply->error() != QNetworkReply::NoError) {
            reply->deleteLater();
            return -1;
        }
        reply->deleteLater();
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace tessaro::test
