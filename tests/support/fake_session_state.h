#pragma once

#include "fake_reply.h"
#include "kept_layer.h"
#include "recorded_request.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace tessaro::test {

class FakeMessagingServer;

// A user the fake server knows. `userInfo` holds any further keys of the user
// object (avatar, mobile, displayName, ...); id, account and realname are
// written over it in the sign-in reply.
struct FakeUser {
    QString id;
    QString account;
    QString password;
    QString realname;
    QJsonObject userInfo;

    // The user object of the sign-in reply. A numeric id goes out as a JSON
    // number, as the real server sends it.
    [[nodiscard]] QJsonObject toUserInfo() const;
};

// The session side of the fake messaging server, with real state: users,
// verification codes, tokens, device bindings and the server configuration.
// It answers sign-in, registration, codes, configuration, HTTP binding and
// sign-out on the server's routes, watches the WebSocket for "bindUid" frames,
// and pushes "offline" and "updateConfig" frames. Other fixtures guard their
// own routes with addAuthorizedRoute.
class FakeSessionState final : public QObject, public KeptLayer {
    Q_OBJECT

public:
    static constexpr QStringView loginPath = u"/common/Pub/login";
    static constexpr QStringView logoutPath = u"/common/Pub/logout";
    static constexpr QStringView bindUidPath = u"/common/Pub/bindUid";
    static constexpr QStringView registerPath = u"/common/pub/register";
    static constexpr QStringView sendCodePath = u"/common/pub/sendCode";
    static constexpr QStringView systemInfoPath = u"/common/pub/getSystemInfo";
    // Where a user's own QR code points: this path and the user's card token.
    static constexpr QStringView cardCodePath = u"/enterprise/scan/";

    // The envelope code of every refusal (wrong password, wrong code, taken
    // account, ...); the client reads any code but 0 and -1 as a refusal.
    static constexpr int refusedCode = 400;
    // The envelope of a request whose token is missing, unknown or spent.
    static constexpr int expiredCode = -1;

    enum class ExpiredAnswer {
        // HTTP 200 with the envelope {code -1, msg expiredMessage()}.
        envelope,
        // HTTP 401.
        http401,
    };

    // Where a pushed frame carries its fields.
    enum class Placement { inData, topLevel };

    // One issued sign-in. The token stays listed after it is spent.
    struct Session {
        QString token;
        QString userId;
        // The client id of the sign-in body, then of the latest binding.
        QString clientId;
        bool valid = true;
    };

    struct SentCode {
        QString account;
        int type = 0;
        QString code;
        bool used = false;
    };

    // One "/common/Pub/bindUid" request that the server accepted.
    struct HttpBinding {
        QString clientId;
        QString userId;
        QString cid;
    };

    // One "bindUid" frame, accepted or not.
    struct WsBinding {
        int connection = -1;
        QString userId;
        QString token;
        bool accepted = false;
    };

    using AuthorizedHandler = std::function<FakeReply(const RecordedRequest&, const FakeUser&)>;

    explicit FakeSessionState(FakeMessagingServer& server, QObject* parent = nullptr);
    ~FakeSessionState() override;

    // ---- users
    // Adds the user and returns its id; an empty id gets the next free number.
    // A taken id or account adds nothing and returns an empty id.
    QString addUser(FakeUser user);
    QString addUser(const QString& account, const QString& password, const QString& realname = {},
                    const QJsonObject& userInfo = {});
    [[nodiscard]] std::optional<FakeUser> user(const QString& id) const;
    [[nodiscard]] std::optional<FakeUser> userByAccount(const QString& account) const;
    [[nodiscard]] QList<FakeUser> users() const { return users_; }
    // Writes the keys over the user's further keys (an avatar set after the
    // user was added); false when the user is unknown.
    bool mergeUserInfo(const QString& id, const QJsonObject& keys);
    // The user object the server hands a signed-in client: toUserInfo() with
    // "qrUrl", the address of the user's card (unless the user's keys name
    // one). Posting {"realToken": the address's last piece} to it, signed
    // in, answers {"action": "userInfo", "id": the user's id}, as a scan of
    // the code asks.
    [[nodiscard]] QJsonObject userInfoOf(const FakeUser& user);

    // ---- verification codes
    // The latest code sent to the account for that type, used or not; empty when none.
    [[nodiscard]] QString lastCode(const QString& account, int type = 1) const;
    [[nodiscard]] const QList<SentCode>& sentCodes() const { return codes_; }

    // ---- tokens
    [[nodiscard]] const QList<Session>& sessions() const { return sessions_; }
    [[nodiscard]] bool isTokenValid(const QString& token) const;
    [[nodiscard]] std::optional<FakeUser> userForToken(const QString& token) const;
    // A valid token for the user without a sign-in request, for tests that
    // start signed in. Empty when the user is unknown.
    QString issueToken(const QString& userId, const QString& clientId = {});
    // A session issued by an earlier run of the server, taken back as it
    // was (its token, user and client id) and valid; false when the user is
    // unknown or the token is in use.
    bool restoreSession(const Session& session);
    // The token's session ends, as when it expires on the server.
    void expireToken(const QString& token);
    void expireSessionsOf(const QString& userId);

    void setExpiredAnswer(ExpiredAnswer answer) { expiredAnswer_ = answer; }
    [[nodiscard]] FakeReply expiredReply() const;
    [[nodiscard]] static QString expiredMessage();

    // The signed-in user of the request's "Authorization" header, when its
    // token is valid.
    [[nodiscard]] std::optional<FakeUser> authorizedUser(const RecordedRequest& request) const;
    // A route that answers expiredReply() to a request without a valid token
    // and hands the signed-in user to the handler otherwise.
    void addAuthorizedRoute(const QString& path, AuthorizedHandler handler);
    // The same for a handler that answers later through the responder.
    using DeferredAuthorizedHandler = std::function<void(const RecordedRequest&, const FakeUser&,
                                                         std::function<void(const FakeReply&)>)>;
    void addAuthorizedDeferredRoute(const QString& path, DeferredAuthorizedHandler handler);

    // ---- configuration ("/common/pub/getSystemInfo")
    // A full configuration by default; an empty object is answered as {}.
    void setConfig(const QJsonObject& config) { config_ = config; }
    [[nodiscard]] const QJsonObject& config() const { return config_; }
    [[nodiscard]] static QJsonObject defaultConfig();
    // The next `times` fetches get `failure` (by default HTTP 500), the later ones the
    // configuration.
    void failConfigFetches(int times, const FakeReply& failure = FakeReply::raw(500, "busy"));
    [[nodiscard]] int configFetchCount() const { return configFetches_; }

    // ---- bindings
    [[nodiscard]] const QList<HttpBinding>& httpBindings() const { return httpBindings_; }
    // The user bound to the WebSocket client id by "/common/Pub/bindUid"; empty when none.
    [[nodiscard]] QString userOfClientId(const QString& clientId) const;
    // Every "bindUid" frame; with a connection id, only that connection's.
    [[nodiscard]] QList<WsBinding> wsBindings(int connection = -1) const;
    // The user that an accepted "bindUid" frame or a binding of the
    // connection's client id bound to the connection; empty when none.
    [[nodiscard]] QString userOfConnection(int connection) const;
    // The open connections bound to the user, in connection order.
    [[nodiscard]] QList<int> connectionsOf(const QString& userId) const;
    // Runs the event loop until `count` "bindUid" frames arrived or the time is up.
    bool waitForWsBindings(int count, int timeoutMs = 5000);

    // ---- frames
    // {type, data} to one open connection; false when it is not open.
    bool pushToConnection(int connection, const QString& type,
                          const QJsonValue& data = QJsonValue::Undefined);
    // {type, data} to every open connection bound to the user; returns how many got it.
    int pushToUser(const QString& userId, const QString& type,
                   const QJsonValue& data = QJsonValue::Undefined, const QJsonObject& top = {});
    // "offline" with {id, client_id, isMobile}: the user signed in on the
    // client `byClientId`, so the connection is told to sign out.
    bool sendOffline(int connection, const QString& userId, const QString& byClientId,
                     bool isMobile = true, Placement placement = Placement::inData);
    int sendOfflineToUser(const QString& userId, const QString& byClientId, bool isMobile = true,
                          Placement placement = Placement::inData);
    // "updateConfig" with the configuration in "data" or at the top level.
    bool sendUpdateConfig(int connection, const QJsonObject& config,
                          Placement placement = Placement::inData);
    // Stores the configuration and sends "updateConfig" to every open connection.
    int publishConfig(const QJsonObject& config);

    // ---- kept across restarts (the users and the next free number, one row)
    [[nodiscard]] std::optional<QByteArray> keptRow(const QString& key) const override;
    [[nodiscard]] std::optional<Restore> readKeptRows(const Rows& rows) override;

signals:
    void codeSent(const QString& account, int type, const QString& code);
    void signedIn(const QString& userId, const QString& token);
    void wsBound(int connection, const QString& userId);

private:
    [[nodiscard]] FakeReply login(const RecordedRequest& request);
    [[nodiscard]] FakeReply logout(const RecordedRequest& request);
    [[nodiscard]] FakeReply bindUid(const RecordedRequest& request);
    [[nodiscard]] FakeReply registerUser(const RecordedRequest& request);
    [[nodiscard]] FakeReply sendCode(const RecordedRequest& request);
    [[nodiscard]] FakeReply systemInfo();
    [[nodiscard]] FakeReply cardOf(const RecordedRequest& request, const QString& userId,
                                   const QString& token) const;
    void onFrame(int connection, const QString& text);

    [[nodiscard]] Session* validSession(const QString& token);
    [[nodiscard]] const Session* validSession(const QString& token) const;
    // Marks the newest unused matching code as used; false when it does not match.
    bool takeCode(const QString& account, int type, const QString& code);
    QString startSession(const QString& userId, const QString& clientId);
    void unbindClient(const QString& clientId);

    FakeMessagingServer& server_;
    QList<FakeUser> users_;
    int nextUserId_ = 10001;
    QList<SentCode> codes_;
    QList<Session> sessions_;
    ExpiredAnswer expiredAnswer_ = ExpiredAnswer::envelope;
    QJsonObject config_;
    int configFailuresLeft_ = 0;
    FakeReply configFailure_;
    int configFetches_ = 0;
    QList<HttpBinding> httpBindings_;
    QList<WsBinding> wsBindings_;
    // Connection id -> user, from accepted "bindUid" frames.
    QHash<int, QString> connectionUsers_;
    QStringList authorizedPaths_;
    // The card routes already served, by user id.
    QSet<QString> cards_;
};

} // namespace tessaro::test
