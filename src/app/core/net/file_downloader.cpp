/*
 * Streams the body of a web reply into a temporary file and renames it over the target once
 * status, length and flush have passed. While the coroutine waits, drain() and the cancel listener
 * record in a shared Flow why they stopped the reply. An aborted reply also carries an error of
 * its own, so the code after the wait tests cancellation, time-out and write errors before it
 * looks at the reply.
 */
#include "core/net/file_downloader.h"

#include "core/net/reply_finished.h"
#include "core/net/reply_holder.h"
#include "core/net/transfer_watchdog.h"
#include "core/util/owner_guard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTemporaryFile>
#include <cstdio>
#include <memory>

namespace tessaro {
namespace {

// What happened to the reply while it ran.
struct Flow {
    bool cancelled = false;
    // Empty means no write has been refused so far.
    QString writeError;
    // Bytes the file accepted, compared with the announced length at the end.
    qint64 written = 0;
};

// Moves everything the reply has into the file; a refused write stops the
// download.
void drain(QNetworkReply* reply, QFile& file, Flow& flow)
{
    const QByteArray chunk = reply->readAll();
    if (chunk.isEmpty() || !flow.writeError.isEmpty())
        return;
    // A partial write counts as refused. The reason is stored before abort(), because aborting
    // finishes the reply and the waiting coroutine then reads it.
    if (file.write(chunk) != chunk.size()) {
        flow.writeError = file.errorString();
        reply->abort();
        return;
    }
    flow.written += chunk.size();
}

bool isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

// Replaces target by the finished temporary file in one step, so nobody ever
// sees a half-written file under the final name.
bool moveInto(const QString& from, const QString& target)
{
    // Both names lie in the same folder, so the rename stays within one file system.
    return std::rename(QFile::encodeName(from).constData(),
                       QFile::encodeName(target).constData()) == 0;
}

} // namespace

DownloadError::DownloadError(const QString& message) : std::runtime_error(message.toStdString()) {}

DownloadCancelled::DownloadCancelled() : DownloadError(QStringLiteral("下载已取消")) {}

FileDownloader::FileDownloader(Scheduler& scheduler, qint64 idleTimeoutMs, QObject* parent)
    : QObject(parent), scheduler_(scheduler), idleTimeoutMs_(idleTimeoutMs),
      nam_(new QNetworkAccessManager(this))
{
    nam_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    nam_->setCookieJar(nullptr);
}

FileDownloader::~FileDownloader() = default;

QCoro::Task<> FileDownloader::download(QUrl url, QString target, CancelToken cancel,
                                       Progress progress)
{
    OwnerGuard guard(this);
    if (!isWebAddress(url))
        throw DownloadError(QStringLiteral("只下载 http 或 https 地址：") + url.toDisplayString());
    // Tested before the folder and the temporary file are made, so a token cancelled beforehand
    // leaves the disk untouched.
    if (cancel.isCancelled())
        throw DownloadCancelled();

    const QFileInfo targetInfo(target);
    const QString folder = targetInfo.absolutePath();
    if (!QDir().mkpath(folder))
        throw DownloadError(QStringLiteral("建不了目录：") + folder);
    // QTemporaryFile fills in the XXXXXX and deletes the file when it is destroyed, so each throw
    // below also removes the partial body.
    QTemporaryFile part(targetInfo.absoluteFilePath() + QStringLiteral(".XXXXXX.part"));
    if (!part.open())
        throw DownloadError(QStringLiteral("建不了临时文件：") + part.errorString());

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    // The bytes as they are on the server: the length it announces is then the
    // length that must arrive, and a cut-off body is caught below.
    request.setRawHeader("Accept-Encoding", "identity");
    ReplyHolder holder;
    holder.reply = nam_->get(request);
    QNetworkReply* reply = holder.reply;

    auto flow = std::make_shared<Flow>();
    QFile* file = &part;
    connect(reply, &QNetworkReply::readyRead, reply,
            [reply, file, flow] { drain(reply, *file, *flow); });
    if (progress) {
        connect(reply, &QNetworkReply::downloadProgress, reply,
                [progress](qint64 received, qint64 total) { progress(received, total); });
    }
    TransferWatchdog watchdog(scheduler_, idleTimeoutMs_, reply);
    // A copy of the token held by the caller can keep the listener after this call is over. It
    // therefore shares ownership of the Flow and holds the reply only weakly.
    const QPointer<QNetworkReply> weakReply = reply;
    const auto listener = cancel.onCancel([weakReply, flow] {
        flow->cancelled = true;
        if (weakReply && !weakReply->isFinished())
            weakReply->abort();
    });

    ReplyFinished finished(reply);
    co_await finished;
    // The caller may cancel the same token later, for other work; this download should no longer
    // hear of it.
    cancel.removeListener(listener);
    guard.check();
    // The reply belongs to nam_, a child of this object, and may have been deleted during the
    // wait. The raw pointer is used again only after this check.
    if (!holder.reply)
        throw OwnerGone{};

    if (flow->cancelled)
        throw DownloadCancelled();
    if (watchdog.fired())
        throw DownloadError(QStringLiteral("下载超时"));
    if (!flow->writeError.isEmpty())
        throw DownloadError(QStringLiteral("写不进文件：") + flow->writeError);
    // Without a status, as when no connection was made, toInt() gives 0 and the reply's own error
    // text is used. Other success codes such as 204 or 206 are refused too.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200) {
        if (status > 0)
            throw DownloadError(QStringLiteral("HTTP %1").arg(status));
        throw DownloadError(reply->errorString());
    }
    if (reply->error() != QNetworkReply::NoError)
        throw DownloadError(reply->errorString());
    // Takes whatever is still buffered in the reply, so that the count is final before the lengths
    // are compared. This write can be refused as well, hence the second test of writeError.
    drain(reply, part, *flow);
    if (!flow->writeError.isEmpty())
        throw DownloadError(QStringLiteral("写不进文件：") + flow->writeError);
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    // With 1000 bytes announced and 600 written the message ends in 600 / 1000. Without the header
    // there is nothing to compare, and the test is skipped.
    if (announced.isValid() && announced.toLongLong() != flow->written)
        throw DownloadError(QStringLiteral("下载不完整：%1 / %2 字节")
                                .arg(flow->written)
                                .arg(announced.toLongLong()));
    // QFile buffers its writes, so a full disk may show only here; this must come before the
    // rename makes the file visible under its final name.
    if (!part.flush())
        throw DownloadError(QStringLiteral("写不进文件：") + part.errorString());
    if (!moveInto(part.fileName(), targetInfo.absoluteFilePath()))
        throw DownloadError(QStringLiteral("放不到目标位置：") + target);
    // The temporary name is gone now; nothing is left to remove.
    part.setAutoRemove(false);
}

} // namespace tessaro
