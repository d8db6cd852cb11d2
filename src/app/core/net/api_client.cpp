#include "core/net/api_client.h"

#include "core/i18n/locale_controller.h"
#include "core/net/reply_body_limit.h"
#include "core/net/reply_finished.h"
#include "core/net/reply_holder.h"
#include "core/net/transfer_watchdog.h"
#include "core/platform/time_providers.h"
#include "core/platform/window_container.h"
#include "core/store/credential_store.h"
#include "core/store/session_store.h"
#include "core/store/state_error.h"
#include "core/ui/notice_bus.h"
#include "core/util/async.h"
#include "core/util/json_value.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"

#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

namespace tessaro {
namespace {

// Errors of the connection itself (1..199: connection and proxy errors), as
// opposed to errors Qt derives from an HTTP status it did receive.
bool isTransportError(QNetworkReply::NetworkError error)
{
    return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

// The connection could not be established at all, so nothing was sent.
bool isConnectionFailure(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
        return true;
    default:
        return false;
    }
}

// Fewer bytes than the Content-Length of the head. A body the network layer
// decoded (Content-Encoding) is not measured against it: the length counts
// the encoded bytes.
bool endedShort(const QNetworkReply& reply, const QByteArray& body)
{
    const QVariant announced = reply.header(QNetworkRequest::ContentLengthHeader);
    if (!announced.isValid())
        return false;
    const QByteArray encoding = reply.rawHeader(QByteArrayLiteral("Content-Encoding")).trimmed();
    if (!encoding.isEmpty() && encoding.compare("identity", Qt::CaseInsensitive) != 0)
        return false;
    return body.size() < announced.toLongLong();
}

QByteArray compactJson(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The envelope of a reply's bytes. Read in place: a list of thousands of
// rows made into UTF-16 text, trimmed and made into UTF-8 again held three
// more copies of the reply at once. Bytes the parser refuses as they are
// (other blanks around the JSON, bytes that are not UTF-8) take the way of
// the text, so every reply reads as it did.
QJsonObject envelopeOf(const QByteArray& body)
{
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error == QJsonParseError::NoError)
        return document.isObject() ? document.object() : QJsonObject();
    return asStringKeyedMap(QJsonValue(QString::fromUtf8(body)));
}

// 401 and 5xx win over any body; every other status is read as the envelope.
ApiResponse parseReply(int status, const QByteArray& body)
{
    if (status == 401)
        throw UnauthorizedException();
    if (status >= 500)
        throw ServerException();
    const ApiResponse response = ApiResponse::fromJson(envelopeOf(body));
    if (const auto failure = response.toException())
        failure->raise();
    return response;
}

} // namespace

struct ApiClient::Request {
    // As given, and once checked: with a leading "/", the text of the logs.
    QString givenPath;
    QString path;
    QUrl url;
    QByteArray json;
    QJsonValue logBody;
    std::optional<MultipartForm> form;
    qint64 timeoutMs = defaultTimeoutMs;
    Progress onProgress;
    // The session of the work it belongs to, when that began earlier.
    std::optional<SessionStamp> session;
};

struct ApiClient::Transfer {
    // 0 when the reply had no status line.
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    bool timedOut = false;
    QByteArray body;
    // The body ended before the length its head announced: the connection
    // broke off, whatever error the network layer reported (under load it
    // may report none).
    bool cutShort = false;

    // Only a connection that was never established is worth a second try:
    // nothing reached the server.
    [[nodiscard]] bool retryable() const
    {
        return !timedOut && status == 0 && isConnectionFailure(error);
    }
};

ApiClient::ApiClient(AppConfig config, CredentialStore& credentials, SessionStore& session,
                     NoticeBus& notices, Scheduler& scheduler, QObject* parent)
    : QObject(parent), config_(std::move(config)), credentials_(credentials), session_(session),
      notices_(notices), scheduler_(scheduler), nam_(new QNetworkAccessManager(this))
{
    if (!credentials_.isInitialized())
        throw StateError(CredentialStore::notInitializedMessage());
    origin_ = QUrl(config_.apiBase(), QUrl::StrictMode);
    // Session headers must never follow a redirect to another origin.
    nam_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

ApiClient::~ApiClient() = default;

QString ApiClient::uploadFilePath()
{
    return QStringLiteral("/common/upload/uploadFile");
}

std::optional<QString> ApiClient::normalizePath(const QString& path)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.\\-]*:"));
    if (path.startsWith(u"//") || scheme.match(path).hasMatch())
        return std::nullopt;
    return path.startsWith(u'/') ? path : u'/' + path;
}

std::optional<QUrl> ApiClient::resolve(const QString& path) const
{
    const QUrl url(config_.apiBase() + path);
    // The join is text; check that it still names the configured origin.
    if (!url.isValid() || url.scheme() != origin_.scheme() || url.host() != origin_.host() ||
        url.port() != origin_.port() || !url.userInfo().isEmpty())
        return std::nullopt;
    return url;
}

HeaderList ApiClient::buildHeaders() const
{
    HeaderList headers;
    headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    const auto addStored = [&headers](const char* name, const std::optional<QString>& value) {
        if (value && !value->isEmpty())
            headers.append({QByteArray(name), value->toUtf8()});
    };
    // The token goes as it is, without any scheme prefix.
    addStored("Authorization", credentials_.authToken());
    addStored("clientId", credentials_.clientId());
    addStored("cid", credentials_.cid());
    std::optional<QString> language = credentials_.language();
    if (!language || language->isEmpty())
        language = LocaleController::systemLocaleCode(&LocaleController::systemPreferredLocales);
    addStored("accept-language", language);
    return headers;
}

SessionStamp ApiClient::sessionStamp() const
{
    return {session_.generation(), !credentials_.authToken().value_or(QString()).isEmpty()};
}

bool ApiClient::sessionEnded(const SessionStamp& session) const
{
    return session.signedIn && session_.generation() != session.generation;
}

QCoro::Task<ApiResponse> ApiClient::send(QString path, std::optional<QJsonObject> body,
                                         std::optional<qint64> timeoutMs,
                                         std::optional<SessionStamp> session)
{
    Request request;
    request.givenPath = std::move(path);
    if (body) {
        request.json = compactJson(*body);
        request.logBody = *body;
    }
    request.timeoutMs = timeoutMs.value_or(defaultTimeoutMs);
    request.session = session;
    auto exchanging = exchange(std::move(request));
    co_return co_await std::move(exchanging);
}

QCoro::Task<ApiResponse> ApiClient::uploadEnvelope(QString path, MultipartForm form,
                                                   Progress onProgress,
                                                   std::optional<SessionStamp> session)
{
    Request request;
    request.givenPath = std::move(path);
    request.logBody = form.fieldsText();
    request.form = std::move(form);
    request.onProgress = std::move(onProgress);
    request.session = session;
    try {
        auto exchanging = exchange(std::move(request));
        co_return co_await std::move(exchanging);
    } catch (const ApiException& failure) {
        notifyError(failure);
        throw;
    }
}

QCoro::Task<QJsonObject> ApiClient::upload(MultipartForm form, Progress onProgress,
                                           std::optional<SessionStamp> session)
{
    auto uploading =
        uploadEnvelope(uploadFilePath(), std::move(form), std::move(onProgress), session);
    const ApiResponse response = co_await std::move(uploading);
    co_return response.dataAsMap();
}

QCoro::Task<ApiResponse> ApiClient::call(QString path, std::optional<QJsonObject> body, bool notify,
                                         std::optional<qint64> timeoutMs,
                                         std::optional<SessionStamp> session)
{
    try {
        auto sending = send(std::move(path), std::move(body), timeoutMs, session);
        co_return co_await std::move(sending);
    } catch (const ApiException& failure) {
        if (notify)
            notifyError(failure);
        throw;
    }
}

QCoro::Task<QJsonObject> ApiClient::postMap(QString path, std::optional<QJsonObject> data,
                                            ApiCallOptions options)
{
    auto calling =
        call(std::move(path), std::move(data), options.notify, options.timeoutMs, options.session);
    const ApiResponse response = co_await std::move(calling);
    co_return asStringKeyedMap(response.data);
}

QCoro::Task<> ApiClient::postVoid(QString path, std::optional<QJsonObject> body,
                                  ApiCallOptions options)
{
    auto calling =
        call(std::move(path), std::move(body), options.notify, options.timeoutMs, options.session);
    co_await std::move(calling);
}

QCoro::Task<QJsonArray> ApiClient::postList(QString path, std::optional<QJsonObject> body,
                                            std::optional<SessionStamp> session)
{
    auto calling = call(std::move(path), std::move(body), true, std::nullopt, session);
    const ApiResponse response = co_await std::move(calling);
    co_return asList(response.data);
}

QCoro::Task<QList<QJsonObject>> ApiClient::postListMaps(QString path,
                                                        std::optional<QJsonObject> body,
                                                        std::optional<SessionStamp> session)
{
    auto listing = postList(std::move(path), std::move(body), session);
    const QJsonArray list = co_await std::move(listing);
    QList<QJsonObject> maps;
    for (const auto& item : list)
        if (item.isObject())
            maps.append(item.toObject());
    co_return maps;
}

QCoro::Task<ApiPage> ApiClient::postPage(QString path, std::optional<QJsonObject> body)
{
    auto calling = call(std::move(path), std::move(body), true, std::nullopt);
    const ApiResponse response = co_await std::move(calling);
    ApiPage page;
    page.count = response.count;
    for (const auto& item : asList(response.data))
        if (item.isObject())
            page.rows.append(item.toObject());
    co_return page;
}

void ApiClient::notifyError(const ApiException& failure)
{
    if (failure.needsLogin())
        notices_.requireRelogin(failure.message(),
                                failure.sessionGeneration().value_or(session_.generation()));
    else
        notices_.toast(failure.message());
}

QCoro::Task<ApiResponse> ApiClient::exchange(Request request)
{
    // A late failure must not end a session that started after this
    // request's work began.
    const SessionStamp session = request.session.value_or(sessionStamp());
    OwnerGuard guard(this);
    const QString method = request.form ? QStringLiteral("POST(form)") : QStringLiteral("POST");
    try {
        const auto path = normalizePath(request.givenPath);
        const auto url = path ? resolve(*path) : std::nullopt;
        if (!url) {
            logEvent(logtag::net, QStringLiteral("拒绝请求（只发往服务器上的路径）：") +
                                      redactSecrets(request.givenPath));
            throw UnknownApiException();
        }
        request.path = *path;
        request.url = *url;
        protocolLog_.httpRequest(method, request.path, request.logBody);
        for (int attempt = 1;; ++attempt) {
            // A request of a session that ended before it went out (a
            // relogin cleared it, or another sign-in replaced it) is not
            // sent with the next session's headers, nor without a token: it
            // ends as its session did, with the outcome already shown.
            if (sessionEnded(session)) {
                logEvent(logtag::net, QStringLiteral("POST ") + redactSecrets(request.path) +
                                          QStringLiteral(" 所属会话已结束，未发出"));
                throw SessionExpiredException();
            }
            auto sending = transfer(request);
            const Transfer result = co_await std::move(sending);
            if (attempt == 1 && result.retryable()) {
                logEvent(logtag::net, QStringLiteral("POST ") + redactSecrets(request.path) +
                                          QStringLiteral(" 连接失败，600ms 后重试（第 1 次）"));
                co_await sleep(scheduler_, retryDelayMs);
                guard.check();
                continue;
            }
            co_return interpret(request.path, result);
        }
    } catch (ApiException& failure) {
        failure.setSessionGeneration(session.generation);
        throw;
    }
}

QCoro::Task<ApiClient::Transfer> ApiClient::transfer(Request request)
{
    OwnerGuard guard(this);
    QNetworkRequest netRequest(request.url);
    for (const auto& [name, value] : buildHeaders()) {
        // A form names its own content type, with the boundary.
        if (request.form && name == "Content-Type")
            continue;
        netRequest.setRawHeader(name, value);
    }

    ReplyHolder holder;
    if (request.form) {
        // A sent form is consumed: every attempt builds its own.
        std::unique_ptr<QHttpMultiPart> form = request.form->build();
        holder.reply = nam_->post(netRequest, form.get());
        form.release()->setParent(holder.reply);
    } else {
        holder.reply = nam_->post(netRequest, request.json);
    }
    QNetworkReply* reply = holder.reply;
    if (request.onProgress) {
        connect(reply, &QNetworkReply::uploadProgress, reply,
                [onProgress = request.onProgress](qint64 sent, qint64 total) {
                    // Qt closes an upload with a report of "0 of 0".
                    if (total <= 0)
                        return;
                    try {
                        onProgress(sent, total);
                    } catch (const std::exception& e) {
                        logEvent(logtag::net, QStringLiteral("上传进度回调失败：") +
                                                  QString::fromUtf8(e.what()));
                    }
                });
    }
    TransferWatchdog watchdog(scheduler_, request.timeoutMs, reply);
    ReplyBodyLimit limit(reply, maxReplyBytes);

    ReplyFinished finished(reply);
    co_await finished;
    // A client that is gone may have taken the window's scheduler with it.
    if (!guard.alive())
        watchdog.abandon();
    guard.check();
    if (!holder.reply)
        throw OwnerGone{};

    Transfer result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.error = reply->error();
    result.timedOut = watchdog.fired();
    if (limit.exceeded()) {
        // Aborted: the reply reads as a cancelled request.
        logEvent(logtag::net, QStringLiteral("POST ") + redactSecrets(request.path) +
                                  QStringLiteral(" 的回复超过 %1 字节，已中止").arg(maxReplyBytes));
    } else if (reply->isOpen()) {
        result.body = reply->readAll();
    }
    result.cutShort = endedShort(*reply, result.body);
    co_return result;
}

ApiResponse ApiClient::interpret(const QString& path, const Transfer& transfer) const
{
    const bool transportError = isTransportError(transfer.error) || transfer.cutShort;
    const bool failed =
        transfer.timedOut || transportError || transfer.status <= 0 || transfer.status >= 600;
    if (!failed) {
        if (protocolLog_.enabled())
            protocolLog_.httpResponse(path, transfer.status, QString::fromUtf8(transfer.body));
        return parseReply(transfer.status, transfer.body);
    }
    // A failure that still carries a status says most by it.
    if (transfer.status == 401)
        throw UnauthorizedException();
    if (transfer.status >= 500)
        throw ServerException();
    if (transfer.timedOut || transfer.error == QNetworkReply::TimeoutError)
        throw NetworkUnavailableException(NetworkUnavailableException::Cause::timeout);
    if (!transportError)
        throw UnknownApiException::rejectedStatus(std::max(transfer.status, 0));
    if (isConnectionFailure(transfer.error))
        throw NetworkUnavailableException(NetworkUnavailableException::Cause::connection);
    throw UnknownApiException();
}

const Provider<ApiClient> apiClientProvider{
    QStringLiteral("apiClient"), [](WindowContainer& c) {
        return std::make_unique<ApiClient>(
            c.read(appConfigProvider), c.read(credentialStoreProvider),
            c.read(sessionStoreProvider), c.read(noticeBusProvider), c.read(schedulerProvider));
    }};

} // namespace tessaro
