#include "core/net/plain_http_client.h"

#include "core/net/reply_finished.h"
#include "core/net/reply_holder.h"
#include "core/util/owner_guard.h"
#include "core/util/scheduler.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <algorithm>
#include <memory>

namespace tessaro {
namespace {

// Aborts the reply when the answer does not begin in time, or when it stalls
// for longer than the receive limit once it has begun.
struct Watch {
    Scheduler& scheduler;
    QPointer<QNetworkReply> reply;
    Scheduler::TimerId timer = 0;
    bool timedOut = false;
    bool tooLarge = false;

    void arm(qint64 ms)
    {
        if (timedOut || !reply || reply->isFinished())
            return;
        scheduler.cancel(timer);
        const std::weak_ptr<Watch> weak = self;
        timer = scheduler.schedule(ms, [weak] {
            const auto watch = weak.lock();
            if (!watch || !watch->reply || watch->reply->isFinished())
                return;
            watch->timedOut = true;
            watch->reply->abort();
        });
    }

    std::weak_ptr<Watch> self;
};

} // namespace

HttpFetchError::HttpFetchError(const QString& message) : std::runtime_error(message.toStdString())
{}

PlainHttpClient::PlainHttpClient(Scheduler& scheduler, Limits limits, QObject* parent)
    : QObject(parent), scheduler_(scheduler), limits_(limits), nam_(new QNetworkAccessManager(this))
{
    nam_->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    // No cookies are kept or sent: these services learn nothing across calls.
    nam_->setCookieJar(nullptr);
}

PlainHttpClient::~PlainHttpClient() = default;

QCoro::Task<QByteArray> PlainHttpClient::get(QUrl url)
{
    const PlainHttpReply reply = co_await fetch(std::move(url), {});
    if (reply.status != 200)
        throw HttpFetchError(QStringLiteral("HTTP %1").arg(reply.status));
    co_return reply.body;
}

QCoro::Task<PlainHttpReply> PlainHttpClient::fetch(QUrl url,
                                                   QList<std::pair<QByteArray, QByteArray>> headers)
{
    OwnerGuard guard(this);
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        throw HttpFetchError(QStringLiteral("只取 http(s) 地址"));
    QNetworkRequest request(url);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);

    ReplyHolder holder;
    holder.reply = nam_->get(request);
    QNetworkReply* reply = holder.reply;
    const qint64 maxBody = limits_.maxBodyBytes;
    const qint64 receiveMs = limits_.receiveTimeoutMs;

    auto watch = std::make_shared<Watch>(Watch{scheduler_, reply, 0, false, false, {}});
    watch->self = watch;
    // The network stack reports no "connected" moment on this thread, so the
    // wait for the answer's head (connecting, sending, the server thinking)
    // is bounded by the larger limit.
    watch->arm(std::max(limits_.connectTimeoutMs, receiveMs));
    const std::weak_ptr<Watch> weak = watch;
    connect(reply, &QNetworkReply::metaDataChanged, reply, [weak, receiveMs, maxBody] {
        const auto w = weak.lock();
        if (!w || !w->reply)
            return;
        const qint64 announced =
            w->reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (announced > maxBody) {
            w->tooLarge = true;
            w->reply->abort();
            return;
        }
        w->arm(receiveMs);
    });
    connect(reply, &QNetworkReply::downloadProgress, reply,
            [weak, receiveMs, maxBody](qint64 received, qint64) {
                const auto w = weak.lock();
                if (!w || !w->reply)
                    return;
                if (received > maxBody) {
                    w->tooLarge = true;
                    w->reply->abort();
                    return;
                }
                w->arm(receiveMs);
            });

    ReplyFinished finished(reply);
    co_await finished;
    // The client (and with it the scheduler it was given) may be gone.
    guard.check();
    scheduler_.cancel(watch->timer);
    if (!holder.reply)
        throw OwnerGone{};

    if (watch->timedOut)
        throw HttpFetchError(QStringLiteral("请求超时"));
    if (watch->tooLarge)
        throw HttpFetchError(QStringLiteral("回复太大（超过 %1 字节）").arg(maxBody));
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status <= 0 || status > 599)
        throw HttpFetchError(reply->errorString());
    // A status of 4xx or 5xx is an answer too; only the transport's own
    // failures end here.
    const auto error = reply->error();
    const bool statusError = (error >= QNetworkReply::ContentAccessDenied
                              && error <= QNetworkReply::UnknownContentError)
                             || (error >= QNetworkReply::InternalServerError
                                 && error <= QNetworkReply::UnknownServerError);
    if (error != QNetworkReply::NoError && !statusError)
        throw HttpFetchError(reply->errorString());
    QByteArray body = reply->isOpen() ? reply->readAll() : QByteArray();
    if (body.size() > maxBody)
        throw HttpFetchError(QStringLiteral("回复太大（超过 %1 字节）").arg(maxBody));
    co_return PlainHttpReply{status, std::move(body)};
}

} // namespace tessaro
