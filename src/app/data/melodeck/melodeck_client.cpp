/*
 * Sends JSON requests to one configured origin and turns each answer into either its data or a
 * typed exception. get() and post() build the address with endpoint(), hand it to send() for the
 * transfer, and let parseReply() judge status and envelope; getPlainText() shares send() but
 * judges the status itself. send() and the signal handlers of its reply share a Watch, which
 * aborts the reply and leaves a flag saying why. The coroutine reads that flag once the reply has
 * finished, after checking that the client still exists.
 */
#include "data/melodeck/melodeck_client.h"

#include "core/config/service_settings.h"
#include "core/net/api_exception.h"
#include "core/net/reply_finished.h"
#include "core/net/reply_holder.h"
#include "core/platform/app_paths_provider.h"
#include "core/platform/time_providers.h"
#include "core/platform/window_container.h"
#include "core/store/melodeck_store.h"
#include "core/store/state_error.h"
#include "core/util/app_paths.h"
#include "core/util/json_value.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/scheduler.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <memory>

namespace tessaro {
namespace {

// Used for an HTTP 401; an envelope that reports a lost login keeps the service's own message.
const QString kUnauthorized = QStringLiteral("曲匣登录状态已失效");
const QString kUnreadable = QStringLiteral("曲匣返回了无法解析的内容");
const QString kFailed = QStringLiteral("曲匣请求失败");

bool isWebUrl(const QUrl& url)
{
    return url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https") &&
           !url.host().isEmpty();
}

// Aborts a request that makes no progress within the limit, or whose answer
// grows past its size limit.
struct Watch {
    Scheduler& scheduler;
    // Turns null when the reply is deleted, so a late timer finds nothing to abort.
    QPointer<QNetworkReply> reply;
    qint64 limitMs;
    qint64 maxBytes;
    Scheduler::TimerId timer = 0;
    // Either flag ends the watch: arm() does nothing once one is set.
    bool timedOut = false;
    bool tooLarge = false;
    // Weak, because the coroutine in send() owns the watch; a timer that fires after the request
    // is over then locks nothing.
    std::weak_ptr<Watch> self;

    void arm()
    {
        if (timedOut || tooLarge || !reply || reply->isFinished())
            return;
        // Each sign of progress replaces the timer, so the limit measures silence and not total
        // time: with 12000 ms, an answer that brings a piece every 10 seconds may run for minutes.
        scheduler.cancel(timer);
        const std::weak_ptr<Watch> weak = self;
        timer = scheduler.schedule(limitMs, [weak] {
            const auto w = weak.lock();
            if (!w || !w->reply || w->reply->isFinished())
                return;
            // Set before abort(), which can finish the reply at once and resume send(), where the
            // flag is read.
            w->timedOut = true;
            w->reply->abort();
        });
    }

    // Takes the running total, not the size of the latest piece. Exactly maxBytes still passes;
    // one byte more aborts.
    void received(qint64 bytes)
    {
        if (bytes > maxBytes && reply && !reply->isFinished()) {
            tooLarge = true;
            reply->abort();
            return;
        }
        arm();
    }
};

// Chooses between "no connection" and an unknown failure. Errors not listed, such as a failed TLS
// handshake, count as unknown; a timeout is sorted out by send() before it asks here.
bool isConnectionError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
        return true;
    default:
        return false;
    }
}

} // namespace

MelodeckClient::MelodeckClient(const MelodeckStore& store, Scheduler& scheduler, QString origin,
                               Limits limits, QObject* parent)
    : QObject(parent), scheduler_(scheduler), origin_(std::move(origin)), limits_(limits),
      nam_(nullptr)
{
    // The store is only checked, not kept. nam_ is still null at this point, so a throw leaves no
    // network object behind.
    if (!store.isInitialized())
        throw StateError(MelodeckStore::notInitializedMessage());
    while (origin_.endsWith(u'/'))
        origin_.chop(1);
    nam_ = new QNetworkAccessManager(this);
    // A redirect to another scheme, host or port is not followed.
    nam_->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    nam_->setCookieJar(nullptr);
}

MelodeckClient::MelodeckClient(const MelodeckStore& store, Scheduler& scheduler, QString origin,
                               QObject* parent)
    : MelodeckClient(store, scheduler, std::move(origin), Limits{}, parent)
{}

MelodeckClient::~MelodeckClient() = default;

QUrl MelodeckClient::endpoint(const QString& path, const QUrlQuery& query) const
{
    QUrl url(origin_ + path);
    // setQuery() replaces whatever query the address has, so a path that already ends in "?a=1"
    // keeps it only when query is empty.
    if (!query.isEmpty())
        url.setQuery(query);
    return url;
}

QCoro::Task<QJsonValue> MelodeckClient::get(QString path, QUrlQuery query)
{
    OwnerGuard guard(this);
    const Answer answer =
        co_await guard(send("GET", endpoint(path, query), std::nullopt, limits_.maxBodyBytes));
    co_return parseReply(answer.status, answer.body);
}

QCoro::Task<QJsonValue> MelodeckClient::post(QString path, std::optional<QJsonObject> data,
                                             QUrlQuery query)
{
    OwnerGuard guard(this);
    std::optional<QByteArray> body;
    // Without data the body is empty; an empty object is still sent as "{}".
    if (data)
        body = QJsonDocument(*data).toJson(QJsonDocument::Compact);
    const Answer answer =
        co_await guard(send("POST", endpoint(path, query), body, limits_.maxBodyBytes));
    co_return parseReply(answer.status, answer.body);
}

// Not bound to the origin: any host will do. There is no envelope to explain a refusal here, so
// every status outside 200 to 299 becomes an exception.
QCoro::Task<QString> MelodeckClient::getPlainText(QUrl url)
{
    OwnerGuard guard(this);
    if (!isWebUrl(url))
        throw UnknownApiException(QStringLiteral("只取 http 或 https 地址"));
    const Answer answer =
        co_await guard(send("GET", url, std::nullopt, limits_.maxPlainTextBytes));
    // An error page is not a lyric.
    if (answer.status == 401)
        throw UnauthorizedException(kUnauthorized);
    if (answer.status >= 500)
        throw ServerException();
    if (answer.status < 200 || answer.status > 299)
        throw UnknownApiException::rejectedStatus(answer.status);
    co_return QString::fromUtf8(answer.body);
}

// Returns any whole HTTP answer, a 404 or 500 included, and leaves its meaning to the caller; it
// throws when there is no whole answer to judge. Any method other than "POST" goes out as a GET.
QCoro::Task<MelodeckClient::Answer> MelodeckClient::send(QByteArray method, QUrl url,
                                                         std::optional<QByteArray> body,
                                                         qint64 maxBytes)
{
    OwnerGuard guard(this);
    if (!isWebUrl(url)) {
        logEvent(logtag::melodeck, QStringLiteral("曲匣地址不是 http(s)，不发请求"));
        throw UnknownApiException();
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));

    ReplyHolder holder;
    if (method == "POST")
        holder.reply = nam_->post(request, body.value_or(QByteArray()));
    else
        holder.reply = nam_->get(request);
    QNetworkReply* reply = holder.reply;

    auto watch = std::make_shared<Watch>(
        Watch{scheduler_, reply, limits_.timeoutMs, maxBytes, 0, false, false, {}});
    // Must come before arm(): the timer copies self, and an empty one would never lock, so the
    // limit would never fire.
    watch->self = watch;
    watch->arm();
    const std::weak_ptr<Watch> weak = watch;
    const auto onProgress = [weak](qint64 bytes) {
        if (const auto w = weak.lock())
            w->received(bytes);
    };
    // Sent bytes prove progress but do not count towards the size of the answer, hence the 0.
    connect(reply, &QNetworkReply::uploadProgress, reply,
            [onProgress](qint64, qint64) { onProgress(0); });
    // Refuses by the declared length before the body arrives: 5 MiB announced against a limit of 4
    // MiB aborts on the headers. A missing length reads as 0 and only restarts the timer.
    connect(reply, &QNetworkReply::metaDataChanged, reply, [weak] {
        const auto w = weak.lock();
        if (w && w->reply)
            w->received(w->reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
    });
    connect(reply, &QNetworkReply::downloadProgress, reply,
            [onProgress](qint64 received, qint64) { onProgress(received); });

    ReplyFinished finished(reply);
    co_await finished;
    // A reply deleted with its client resumes here after the client (and
    // maybe its scheduler) is gone: touch nothing of it before this check.
    guard.check();
    scheduler_.cancel(watch->timer);
    if (!holder.reply)
        throw OwnerGone{};

    // The flags come first because an abort by the watch otherwise looks like a plain cancelled
    // request and would end as an unknown failure.
    if (watch->timedOut)
        throw NetworkUnavailableException(NetworkUnavailableException::Cause::timeout);
    if (watch->tooLarge) {
        logEvent(logtag::melodeck,
                 QStringLiteral("回复太大（超过 %1 字节），不要了").arg(maxBytes));
        throw UnknownApiException();
    }
    // Stays 0 when no HTTP status ever arrived.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Errors below the content range are the connection's own (cut, refused,
    // cancelled): a body that came with them is not a whole answer.
    const QNetworkReply::NetworkError error = reply->error();
    const bool cut = error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
    // The status line alone is enough to know a 401 or a server error, even when the body broke
    // off.
    if (cut) {
        if (status == 401)
            throw UnauthorizedException(kUnauthorized);
        if (status >= 500)
            throw ServerException();
    }
    if (!cut && status > 0 && status < 600) {
        Answer answer{status, reply->isOpen() ? reply->readAll() : QByteArray()};
        // Checked again on the bytes in hand, since a compressed body can be larger than the
        // length it declared.
        if (answer.body.size() > maxBytes)
            throw UnknownApiException();
        co_return answer;
    }
    if (status >= 600)
        throw UnknownApiException::rejectedStatus(status);
    // A timeout reported by the network stack itself, not by the watch.
    if (error == QNetworkReply::TimeoutError)
        throw NetworkUnavailableException(NetworkUnavailableException::Cause::timeout);
    if (isConnectionError(error))
        throw NetworkUnavailableException(NetworkUnavailableException::Cause::connection);
    throw UnknownApiException();
}

QJsonValue MelodeckClient::parseReply(int status, const QByteArray& body)
{
    if (status == 401)
        throw UnauthorizedException(kUnauthorized);
    if (status >= 500)
        throw ServerException();
    QJsonObject envelope;
    if (!body.isEmpty()) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
        if (error.error == QJsonParseError::NoError && doc.isObject())
            envelope = doc.object();
    }
    // Covers an empty body, broken JSON, a non-object and "{}" alike; a 404 with an HTML page ends
    // here too.
    if (envelope.isEmpty())
        throw UnknownApiException(kUnreadable);
    if (asBool(envelope.value(u"success"), false)) {
        const QJsonValue data = envelope.value(u"data");
        // Success without a data field becomes JSON null, so callers never receive an undefined
        // value.
        return data.isUndefined() ? QJsonValue(QJsonValue::Null) : data;
    }
    const QString message = asText(envelope.value(u"errorMessage"), kFailed);
    const QJsonValue code = envelope.value(u"errorCode");
    // A lost login can also arrive inside an ordinary answer, by code or by wording. Any failure
    // message with one of these words counts, whatever its code.
    if (asText(code) == u"401" || message.contains(u"认证") || message.contains(u"登录"))
        throw UnauthorizedException(message);
    throw BusinessException(asInt(code, -1), message);
}

const Provider<MelodeckClient> melodeckClientProvider{
    QStringLiteral("melodeckClient"), [](WindowContainer& c) {
        // The client keeps its own copy of the origin; a later edit of the settings file does not
        // reach it.
        const ServiceSettings settings =
            ServiceSettings::load(c.read(appPathsProvider).settingsFile());
        return std::make_unique<MelodeckClient>(c.read(melodeckStoreProvider),
                                                c.read(schedulerProvider),
                                                settings.melodeckOrigin);
    }};

} // namespace tessaro
