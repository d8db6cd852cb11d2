#pragma once

#include "core/platform/provider.h"

#include "core/config/app_config.h"
#include "core/net/api_exception.h"
#include "core/net/api_response.h"
#include "core/net/multipart_form.h"
#include "core/net/protocol_log.h"
#include "core/net/session_stamp.h"
#include "core/util/redact.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QUrl>
#include <functional>
#include <optional>
#include <type_traits>

class QNetworkAccessManager;

namespace tessaro {

class CredentialStore;
class NoticeBus;
class Scheduler;
class SessionStore;

// The named options of ApiClient::postMap and postVoid.
struct ApiCallOptions {
    // Whether a failure is also posted on the notice bus.
    bool notify = true;
    // Replaces the default time-out for this one call.
    std::optional<qint64> timeoutMs;
    // The session of the work the call belongs to; none: the session of
    // the moment the call is made.
    std::optional<SessionStamp> session;
};

// The only client of the messaging server's JSON interface: every call is a
// POST of a JSON body or a multipart form to a path of the configured server,
// and every reply is read as the envelope {code, msg, data, count}. Every
// failure reaches the caller as an ApiException; the variants that notify also
// post it on the window's notice bus (a relogin for the two kinds that mean
// the session is gone, a toast for the others).
//
// The session headers (token, client id, language) are read from the
// credential store for every request and go only to the configured server:
// paths are joined onto its origin as text, absolute addresses and "//host"
// paths are refused before anything is sent, and redirects are never
// followed (a 3xx reply is read as an envelope like any other). Certificates
// are always verified.
class ApiClient final : public QObject {
    Q_OBJECT
public:
    // A request fails when it makes no progress (connecting, sending,
    // receiving) for this long.
    static constexpr qint64 defaultTimeoutMs = 10'000;
    // A connection that could not be established is tried once more, this
    // much later.
    static constexpr qint64 retryDelayMs = 600;
    // A reply body longer than this (many times the largest list page) is cut
    // off and the call fails as a cancelled request: a broken or hostile
    // server cannot fill the memory. Downloads stream to files and have none.
    static constexpr qint64 maxReplyBytes = 16 * 1024 * 1024;

    // Bytes of the form sent so far and in all.
    using Progress = std::function<void(qint64 sent, qint64 total)>;

    // Throws StateError when the credential store has not been initialised.
    // Every reference must outlive the client.
    ApiClient(AppConfig config, CredentialStore& credentials, SessionStore& session,
              NoticeBus& notices, Scheduler& scheduler, QObject* parent = nullptr);
    ~ApiClient() override;

    [[nodiscard]] static QString uploadFilePath();

    // The session of this moment, for work that makes its requests later.
    [[nodiscard]] SessionStamp sessionStamp() const;
    // The session the work began in has ended since: its requests are not sent.
    [[nodiscard]] bool sessionEnded(const SessionStamp& session) const;

    // The envelope of a successful call (code 0). Never notifies.
    QCoro::Task<ApiResponse> send(QString path, std::optional<QJsonObject> body = std::nullopt,
                                  std::optional<qint64> timeoutMs = std::nullopt,
                                  std::optional<SessionStamp> session = std::nullopt);

    // The parser's result over the reply's data.
    template <typename Parser, typename T = std::invoke_result_t<Parser, const QJsonValue&>>
    QCoro::Task<T> post(QString path, std::optional<QJsonObject> body, bool notify, Parser parser,
                        std::optional<qint64> timeoutMs = std::nullopt)
    {
        auto calling = call(std::move(path), std::move(body), notify, timeoutMs);
        const ApiResponse response = co_await std::move(calling);
        co_return parser(response.data);
    }

    // data as an object (also from a text holding one), else an empty object.
    QCoro::Task<QJsonObject> postMap(QString path, std::optional<QJsonObject> data = std::nullopt,
                                     ApiCallOptions options = {});
    QCoro::Task<> postVoid(QString path, std::optional<QJsonObject> body = std::nullopt,
                           ApiCallOptions options = {});
    // These always notify. data as a list (empty when it is not one) ...
    QCoro::Task<QJsonArray> postList(QString path, std::optional<QJsonObject> body = std::nullopt,
                                     std::optional<SessionStamp> session = std::nullopt);
    // ... only its objects, in order ...
    QCoro::Task<QList<QJsonObject>> postListMaps(QString path,
                                                 std::optional<QJsonObject> body = std::nullopt,
                                                 std::optional<SessionStamp> session = std::nullopt);
    // ... or the envelope's count with the objects of data.
    QCoro::Task<ApiPage> postPage(QString path, std::optional<QJsonObject> body = std::nullopt);

    // A multipart form; always notifies on failure.
    QCoro::Task<ApiResponse> uploadEnvelope(QString path, MultipartForm form,
                                            Progress onProgress = {},
                                            std::optional<SessionStamp> session = std::nullopt);
    // uploadEnvelope to the file upload path, then data as an object.
    QCoro::Task<QJsonObject> upload(MultipartForm form, Progress onProgress = {},
                                    std::optional<SessionStamp> session = std::nullopt);

    // Posts the notice for a failure: a relogin (stamped with the session
    // generation the failed request started under) when it needs a new
    // sign-in, else a toast with its message.
    void notifyError(const ApiException& failure);

    // The headers of the next request, in order.
    [[nodiscard]] HeaderList buildHeaders() const;

    // The path with a leading "/", or none for an absolute address or a
    // path starting with "//".
    [[nodiscard]] static std::optional<QString> normalizePath(const QString& path);

    [[nodiscard]] ProtocolLog& protocolLog() { return protocolLog_; }
    // The server every request goes to: scheme, "://" and host.
    [[nodiscard]] QString apiBase() const { return config_.apiBase(); }

private:
    struct Request;
    struct Transfer;

    QCoro::Task<ApiResponse> call(QString path, std::optional<QJsonObject> body, bool notify,
                                  std::optional<qint64> timeoutMs,
                                  std::optional<SessionStamp> session = std::nullopt);
    QCoro::Task<ApiResponse> exchange(Request request);
    QCoro::Task<Transfer> transfer(Request request);
    [[nodiscard]] std::optional<QUrl> resolve(const QString& path) const;
    [[nodiscard]] ApiResponse interpret(const QString& path, const Transfer& transfer) const;

    AppConfig config_;
    QUrl origin_;
    CredentialStore& credentials_;
    SessionStore& session_;
    NoticeBus& notices_;
    Scheduler& scheduler_;
    QNetworkAccessManager* nam_;
    ProtocolLog protocolLog_;
};

// The window's client of the messaging server.
extern const Provider<ApiClient> apiClientProvider;

} // namespace tessaro
