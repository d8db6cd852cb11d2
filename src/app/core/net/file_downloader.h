#pragma once

#include "core/net/cancel_token.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <stdexcept>

class QNetworkAccessManager;

namespace tessaro {

class Scheduler;

// A download that did not end with the whole file in place: no connection, a
// time-out, a status other than 200, a short body, a disk that refused it.
class DownloadError : public std::runtime_error {
public:
    explicit DownloadError(const QString& message);
    [[nodiscard]] QString message() const { return QString::fromUtf8(what()); }
};

// The caller cancelled the download through its token.
class DownloadCancelled final : public DownloadError {
public:
    DownloadCancelled();
};

// Fetches an http(s) address into a file. It sends none of the messaging
// server's headers and keeps no cookies; certificates are verified, and a
// redirect is followed only when it is no less safe (never https to http).
//
// The body goes into a private temporary "<name>.XXXXXX.part" beside the
// target, which becomes the target (replacing an older file of that name) only
// once the whole answer has arrived. So a file under the final name is always
// complete, and a failed or cancelled download leaves nothing behind.
class FileDownloader final : public QObject {
    Q_OBJECT
public:
    // received and total bytes as the network reports them; total is -1 or 0
    // when the server does not say.
    using Progress = std::function<void(qint64 received, qint64 total)>;

    // The longest the download may go without any sign of progress (no
    // connection, no bytes) before it is given up.
    static constexpr qint64 kIdleTimeoutMs = 30'000;

    explicit FileDownloader(Scheduler& scheduler, qint64 idleTimeoutMs = kIdleTimeoutMs,
                            QObject* parent = nullptr);
    ~FileDownloader() override;

    // Completes when target holds the whole body of a 200 answer; throws
    // DownloadCancelled after cancel, DownloadError for any other failure.
    QCoro::Task<> download(QUrl url, QString target, CancelToken cancel = {},
                           Progress progress = {});

private:
    Scheduler& scheduler_;
    qint64 idleTimeoutMs_;
    QNetworkAccessManager* nam_;
};

} // namespace tessaro
