/*
 * Plays the account side of the fake messaging server: sign-in, registration, verification codes,
 * client configuration and the tie between users and socket connections. A sign-in starts a
 * session under a random token; later requests carry that token in the Authorization header, and
 * validSession decides whether it still counts. A connection becomes a user's either through an
 * HTTP binding of its client id or through a bindUid frame on the socket, and pushes to a user go
 * to the open connections found that way. Ended sessions stay in the list with their valid flag
 * off.
 */
#include "fake_session_state.h"

#include "core/util/json_value.h"
#include "fake_messaging_server.h"
#include "fake_state_helpers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTest>
#include <algorithm>

namespace tessaro::test {

namespace {

bool isDecimalAccount(const QString& text)
{
    // Any number of 18 digits fits a signed 64-bit integer, while some of 19 do not, so longer ids
    // stay text instead of overflowing in toLongLong().
    if (text.isEmpty() || text.size() > 18)
        return false;
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isDigit(); });
}

QString randomHex(int bytes)
{
    // The array can start uninitialized because the loop below writes each byte. Hex doubles the
    // length: 24 bytes give a token of 48 characters.
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator* random = QRandomGenerator::system();
    for (char& byte : raw)
        byte = char(random->bounded(256));
    return QString::fromLatin1(raw.toHex());
}

QString randomSmsCode()
{
    // The draw runs from 0 to 999999 and is padded with zeros on the left, so 42 becomes "000042"
    // and a code has six digits.
    return QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1'000'000), 6, 10,
                                    QLatin1Char('0'));
}

QString tokenOf(const RecordedRequest& request)
{
    // The whole trimmed header value is the token. A scheme word in front of it would count as
    // part of the token.
    return QString::fromUtf8(request.header("Authorization")).trimmed();
}

} // namespace

QJsonObject FakeUser::toUserInfo() const
{
    // The stored extra keys go in first, so the four identity writes below win over keys of the
    // same name. An id of "17" goes out as the number 17, while "alice" stays text.
    QJsonObject info = userInfo;
    info.insert(QLatin1String("user_id"), isDecimalAccount(id) ? QJsonValue(id.toLongLong()) : id);
    info.insert(QLatin1String("account"), account);
    info.insert(QLatin1String("realname"), realname);
    return info;
}

FakeSessionState::FakeSessionState(FakeMessagingServer& server, QObject* parent)
    : QObject(parent), server_(server), config_(defaultConfig())
{
    server_.addRoute(loginPath.toString(), [this](const RecordedRequest& r) { return login(r); });
    server_.addRoute(logoutPath.toString(), [this](const RecordedRequest& r) { return logout(r); });
    server_.addRoute(bindUidPath.toString(),
                     [this](const RecordedRequest& r) { return bindUid(r); });
    server_.addRoute(registerPath.toString(),
                     [this](const RecordedRequest& r) { return registerUser(r); });
    server_.addRoute(sendCodePath.toString(),
                     [this](const RecordedRequest& r) { return sendCode(r); });
    server_.addRoute(systemInfoPath.toString(),
                     [this](const RecordedRequest&) { return systemInfo(); });
    // With this object as the receiver, Qt drops the connection on destruction, so the destructor
    // has only the routes to remove.
    connect(&server_.ws(), &FakeWsHub::frameReceived, this, &FakeSessionState::onFrame);
}

FakeSessionState::~FakeSessionState()
{
    // The routes capture this object; the server may outlive it.
    for (QStringView path :
         {loginPath, logoutPath, bindUidPath, registerPath, sendCodePath, systemInfoPath})
        server_.removeRoute(path.toString());
    // These are the paths registered through addAuthorizedRoute and addAuthorizedDeferredRoute,
    // including the card routes that userInfoOf adds.
    for (const QString& path : std::as_const(authorizedPaths_))
        server_.removeRoute(path);
}

// ---- users

QString FakeSessionState::addUser(FakeUser user)
{
    if (user.id.isEmpty()) {
        // Skips numbers already taken by users added with an id of their own: with the counter at
        // 5 and a user "5" present, the new user gets "6" and the counter moves to 7.
        while (this->user(QString::number(nextUserId_)))
            ++nextUserId_;
        user.id = QString::number(nextUserId_++);
    }
    // Ids and accounts are both unique. A clash stores nothing, and the empty result is how the
    // caller learns of it.
    if (this->user(user.id) || userByAccount(user.account))
        return {};
    users_.append(user);
    keptChanged(keptAll);
    return user.id;
}

QString FakeSessionState::addUser(const QString& account, const QString& password,
                                  const QString& realname, const QJsonObject& userInfo)
{
    return addUser(FakeUser{{}, account, password, realname, userInfo});
}

bool FakeSessionState::mergeUserInfo(const QString& id, const QJsonObject& keys)
{
    for (FakeUser& user : users_) {
        if (user.id != id)
            continue;
        // Merges key by key: a named key is replaced and the others stay. Setting "user_id",
        // "account" or "realname" here does not show, because toUserInfo writes its own values
        // over them.
        for (auto it = keys.begin(); it != keys.end(); ++it)
            user.userInfo.insert(it.key(), it.value());
        keptChanged(keptAll);
        return true;
    }
    return false;
}

QJsonObject FakeSessionState::userInfoOf(const FakeUser& user)
{
    QJsonObject info = user.toUserInfo();
    // A "qrUrl" given in the user's own info is kept, and no card route is made for it.
    if (info.contains(QLatin1String("qrUrl")))
        return info;
    const QString token = QStringLiteral("card") + user.id;
    const QString path = cardCodePath.toString() + token;
    // The cards_ set makes the route register once per user, however often the info is built. User
    // "12" gets the token "card12" and a path ending in it.
    if (!cards_.contains(user.id)) {
        cards_.insert(user.id);
        // The handler captures the id and not the user, so cardOf looks the user up at request
        // time and sees the data as it is then.
        addAuthorizedRoute(path, [this, id = user.id, token](const RecordedRequest& request,
                                                             const FakeUser&) {
            return cardOf(request, id, token);
        });
    }
    info.insert(QLatin1String("qrUrl"), server_.origin() + path);
    return info;
}

FakeReply FakeSessionState::cardOf(const RecordedRequest& request, const QString& userId,
                                   const QString& token) const
{
    // Being signed in is not enough: the body must repeat the token of the address as "realToken".
    if (asText(bodyOf(request).value(u"realToken")) != token)
        return refused(QStringLiteral("二维码无效"), QStringLiteral("Invalid QR code"));
    const std::optional<FakeUser> found = user(userId);
    if (!found)
        return refused(QStringLiteral("用户不存在"), QStringLiteral("User not found"));
    // Taken from toUserInfo so that the id has the same JSON type, number or text, as in the user
    // info.
    const QJsonValue id = found->toUserInfo().value(QLatin1String("user_id"));
    return FakeReply::ok(QJsonObject{{"action", "userInfo"}, {"id", id}});
}

// Returns a copy, so changing the result does not change the stored user; mergeUserInfo does that.
std::optional<FakeUser> FakeSessionState::user(const QString& id) const
{
    for (const FakeUser& user : users_) {
        if (user.id == id)
            return user;
    }
    return std::nullopt;
}

std::optional<FakeUser> FakeSessionState::userByAccount(const QString& account) const
{
    for (const FakeUser& user : users_) {
        if (user.account == account)
            return user;
    }
    return std::nullopt;
}

// ---- codes

QString FakeSessionState::lastCode(const QString& account, int type) const
{
    // Searches from the newest code back, and returns it whether or not it was already used.
    for (auto it = codes_.crbegin(); it != codes_.crend(); ++it) {
        if (it->account == account && it->type == type)
            return it->code;
    }
    return {};
}

bool FakeSessionState::takeCode(const QString& account, int type, const QString& code)
{
    // Only the latest code sent for the account and type counts: asking for a
    // new code retires the older ones.
    for (auto it = codes_.rbegin(); it != codes_.rend(); ++it) {
        if (it->account != account || it->type != type)
            continue;
        // The search ends at the newest matching entry. After 111111 and then 222222 were sent,
        // offering 111111 fails here. A wrong code does not use up the right one, which can still
        // be offered later.
        if (it->used || it->code != code)
            return false;
        it->used = true;
        return true;
    }
    return false;
}

// ---- tokens

FakeSessionState::Session* FakeSessionState::validSession(const QString& token)
{
    // A request without the header has an empty token, which must not match a session that has
    // none.
    if (token.isEmpty())
        return nullptr;
    // The result points into sessions_, so it must not be held across an append to that list, such
    // as the one in startSession.
    for (Session& session : sessions_) {
        if (session.valid && session.token == token)
            return &session;
    }
    return nullptr;
}

const FakeSessionState::Session* FakeSessionState::validSession(const QString& token) const
{
    // The search itself only reads, so both overloads can share it; the result becomes a pointer
    // to const again here.
    return const_cast<FakeSessionState*>(this)->validSession(token);
}

bool FakeSessionState::isTokenValid(const QString& token) const
{
    return validSession(token) != nullptr;
}

std::optional<FakeUser> FakeSessionState::userForToken(const QString& token) const
{
    const Session* session = validSession(token);
    // A valid session whose user is not in the list also gives no user.
    return session ? user(session->userId) : std::nullopt;
}

QString FakeSessionState::startSession(const QString& userId, const QString& clientId)
{
    Session session;
    session.token = randomHex(24);
    session.userId = userId;
    session.clientId = clientId;
    // The session is stored before the signal, so a slot can already use the token. Earlier
    // sessions of the same user stay valid.
    sessions_.append(session);
    emit signedIn(userId, session.token);
    return session.token;
}

QString FakeSessionState::issueToken(const QString& userId, const QString& clientId)
{
    // Signs a user in without password or code; an unknown id gives an empty token and no signal.
    if (!user(userId))
        return {};
    return startSession(userId, clientId);
}

bool FakeSessionState::restoreSession(const Session& session)
{
    if (session.token.isEmpty() || !user(session.userId))
        return false;
    // A token already held is refused even if its session has ended, which keeps tokens unique in
    // the list.
    for (const Session& held : std::as_const(sessions_)) {
        if (held.token == session.token)
            return false;
    }
    Session restored = session;
    // The restored session is valid whatever the flag passed in says. Unlike startSession, this
    // path does not emit signedIn.
    restored.valid = true;
    sessions_.append(restored);
    return true;
}

void FakeSessionState::expireToken(const QString& token)
{
    if (Session* session = validSession(token))
        session->valid = false;
}

void FakeSessionState::expireSessionsOf(const QString& userId)
{
    // Ends the user's sessions but leaves the bindings alone, so pushes still reach connections
    // already bound to the user.
    for (Session& session : sessions_) {
        if (session.userId == userId)
            session.valid = false;
    }
}

QString FakeSessionState::expiredMessage()
{
    return QStringLiteral("登录已过期，请重新登录");
}

FakeReply FakeSessionState::expiredReply() const
{
    // The expiry answer comes in two forms: a plain 401, or an envelope with expiredCode and a
    // message that does not follow the request's language.
    if (expiredAnswer_ == ExpiredAnswer::http401)
        return FakeReply::envelope(401, QStringLiteral("Unauthorized"), QJsonValue::Null, 0, 401);
    return FakeReply::envelope(expiredCode, expiredMessage());
}

std::optional<FakeUser> FakeSessionState::authorizedUser(const RecordedRequest& request) const
{
    return userForToken(tokenOf(request));
}

void FakeSessionState::addAuthorizedRoute(const QString& path, AuthorizedHandler handler)
{
    authorizedPaths_.append(path);
    server_.addRoute(path, [this, handler = std::move(handler)](const RecordedRequest& request) {
        // The token is checked on each request, so a route stops answering as soon as the session
        // expires. The handler gets the user as stored at that moment.
        const std::optional<FakeUser> signedIn = authorizedUser(request);
        return signedIn ? handler(request, *signedIn) : expiredReply();
    });
}

void FakeSessionState::addAuthorizedDeferredRoute(const QString& path,
                                                  DeferredAuthorizedHandler handler)
{
    authorizedPaths_.append(path);
    server_.addDeferredRoute(
        path, [this, handler = std::move(handler)](const RecordedRequest& request,
                                                   FakeMessagingServer::Responder respond) {
            const std::optional<FakeUser> signedIn = authorizedUser(request);
            if (!signedIn) {
                // An expired token is answered at once. Otherwise the responder moves to the
                // handler, which then has to give the answer itself.
                respond(expiredReply());
                return;
            }
            handler(request, *signedIn, std::move(respond));
        });
}

// ---- configuration

QJsonObject FakeSessionState::defaultConfig()
{
    // With "regauth" at 0, registerUser asks for no code; publishConfig can put another value in
    // place.
    return QJsonObject{
        {"sysInfo", QJsonObject{{"logo", ""},
                                {"name", "Tessaro"},
                                {"diyName", 1},
                                {"regauth", 0},
                                {"regtype", 1},
                                {"runMode", 2},
                                {"ipregion", 1},
                                {"multipleLogin", 0}}},
        {"chatInfo", QJsonObject{{"online", 1},
                                 {"webrtc", 1},
                                 {"dbDelMsg", 1},
                                 {"redoTime", 120},
                                 {"groupChat", 1},
                                 {"simpleChat", 1},
                                 {"stun", ""},
                                 {"stunUser", ""},
                                 {"stunPass", ""}}},
        {"compass", QJsonObject{{"mode", 2}, {"status", 0}, {"list", QJsonArray{}}}},
        {"demon_mode", false},
        {"fileUpload", QJsonObject{{"size", "20"}}},
    };
}

void FakeSessionState::failConfigFetches(int times, const FakeReply& failure)
{
    // A negative count becomes 0 and so clears failures still pending.
    configFailuresLeft_ = std::max(0, times);
    configFailure_ = failure;
}

FakeReply FakeSessionState::systemInfo()
{
    // Counts failed fetches too. After failConfigFetches(2, failure) the first two fetches get the
    // failure, the third gets the configuration, and the counter has gone up by three.
    ++configFetches_;
    if (configFailuresLeft_ > 0) {
        --configFailuresLeft_;
        return configFailure_;
    }
    return FakeReply::ok(config_);
}

// ---- routes

FakeReply FakeSessionState::login(const RecordedRequest& request)
{
    const QJsonObject body = bodyOf(request);
    const QString account = asText(body.value(u"account"));
    const QString password = asText(body.value(u"password"));
    const QString code = asText(body.value(u"code")).trimmed();
    const std::optional<FakeUser> found = userByAccount(account);

    // A code sign-in sends a placeholder password, so the code decides alone.
    if (!code.isEmpty()) {
        if (!found)
            return refused(QStringLiteral("账号不存在"), QStringLiteral("Account not found"));
        // takeCode marks the code as used, so a second sign-in with the same code is refused.
        if (!takeCode(account, 1, code))
            return refused(QStringLiteral("验证码错误或已失效"),
                           QStringLiteral("Wrong or expired verification code"));
    } else if (!found || password.isEmpty() || found->password != password) {
        // An unknown account, an empty password and a wrong one get the same answer, so a user
        // stored with an empty password can sign in only by code.
        return refused(QStringLiteral("账号或密码错误"),
                       QStringLiteral("Wrong account or password"));
    }

    const QString token = startSession(found->id, asText(body.value(u"client_id")));
    return FakeReply::ok(QJsonObject{{"authToken", token}, {"userInfo", userInfoOf(*found)}});
}

FakeReply FakeSessionState::logout(const RecordedRequest& request)
{
    // Signing out always succeeds: it ends the session of the header's token
    // and every session of the client id, and forgets the client's binding.
    const QString clientId = asText(bodyOf(request).value(u"client_id"));
    const QString token = tokenOf(request);
    for (Session& session : sessions_) {
        // The empty checks matter: without them a sign-out that names no client id would end the
        // sessions started without one.
        if ((!token.isEmpty() && session.token == token) ||
            (!clientId.isEmpty() && session.clientId == clientId))
            session.valid = false;
    }
    if (!clientId.isEmpty())
        unbindClient(clientId);
    return FakeReply::ok(QJsonObject{});
}

FakeReply FakeSessionState::bindUid(const RecordedRequest& request)
{
    Session* session = validSession(tokenOf(request));
    if (!session)
        return expiredReply();
    const QJsonObject body = bodyOf(request);
    const QString clientId = asText(body.value(u"client_id"));
    const QString userId = asText(body.value(u"user_id"));
    if (clientId.isEmpty())
        return refused(QStringLiteral("client_id 不能为空"),
                       QStringLiteral("client_id is required"));
    // A client can bind only the user its token belongs to.
    if (userId != session->userId)
        return refused(QStringLiteral("不能绑定其他用户"),
                       QStringLiteral("Cannot bind another user"));

    // Ties the session to the client id, so that a later sign-out naming this client id ends it
    // even without the token.
    session->clientId = clientId;
    // A client id has one HTTP binding, the latest: binding user 3 and then user 5 leaves only
    // user 5.
    httpBindings_.removeIf([&](const HttpBinding& b) { return b.clientId == clientId; });
    httpBindings_.append({clientId, userId, asText(body.value(u"cid"))});
    return FakeReply::ok();
}

FakeReply FakeSessionState::registerUser(const RecordedRequest& request)
{
    const QJsonObject body = bodyOf(request);
    const QString account = asText(body.value(u"account")).trimmed();
    const QString password = asText(body.value(u"password"));
    const QString code = asText(body.value(u"code")).trimmed();
    if (account.isEmpty() || password.isEmpty())
        return refused(QStringLiteral("账号和密码不能为空"),
                       QStringLiteral("Account and password are required"));
    if (password != asText(body.value(u"repass")))
        return refused(QStringLiteral("两次输入的密码不一致"),
                       QStringLiteral("The two passwords do not match"));
    if (userByAccount(account))
        return refused(QStringLiteral("账号已存在"), QStringLiteral("This account already exists"));
    // The configuration's "regauth" names the kind of account that needs a
    // code; 0 asks for none.
    const qint64 regauth = asInt(asMap(config_.value(u"sysInfo")).value(u"regauth"));
    // This check comes after the others because takeCode uses the code up; a mistyped password or
    // a taken account leaves it good for the next try. With regauth at 0 the code is not looked
    // at.
    if (regauth != 0 && !takeCode(account, 2, code))
        return refused(QStringLiteral("验证码错误或已失效"),
                       QStringLiteral("Wrong or expired verification code"));

    FakeUser user;
    user.account = account;
    user.password = password;
    user.realname = asText(body.value(u"realname")).trimmed();
    // The account was found free above and addUser picks an unused id, so this cannot fail and the
    // lookup below can be dereferenced. No session starts here: the new user still has to sign in.
    const QString id = addUser(user);
    return FakeReply::ok(userInfoOf(*this->user(id)));
}

FakeReply FakeSessionState::sendCode(const RecordedRequest& request)
{
    const QJsonObject body = bodyOf(request);
    const QString account = asText(body.value(u"account"));
    const qint64 type = asInt(body.value(u"type"));
    if (account.trimmed().isEmpty())
        return refused(QStringLiteral("请输入账号"), QStringLiteral("Enter an account"));
    // Types 1 to 4 are accepted, but only 1 (sign-in) and 2 (registration) put a condition on the
    // account.
    if (type < 1 || type > 4)
        return refused(QStringLiteral("验证码类型错误"),
                       QStringLiteral("Invalid verification code type"));
    // A sign-in code needs an account; a registration code a free one.
    if (type == 1 && !userByAccount(account))
        return refused(QStringLiteral("账号不存在"), QStringLiteral("Account not found"));
    if (type == 2 && userByAccount(account))
        return refused(QStringLiteral("账号已存在"), QStringLiteral("This account already exists"));

    const QString code = randomSmsCode();
    // Stored before the signal, so a slot can already find the code through lastCode.
    codes_.append({account, int(type), code, false});
    emit codeSent(account, int(type), code);
    return FakeReply::envelope(
        0, shown(QStringLiteral("验证码已发送"), QStringLiteral("Verification code sent")),
        QJsonObject{});
}

// ---- bindings

void FakeSessionState::unbindClient(const QString& clientId)
{
    // Both kinds of binding have to go, since userOfConnection falls back to the HTTP one when the
    // socket one is missing.
    httpBindings_.removeIf([&](const HttpBinding& b) { return b.clientId == clientId; });
    for (int id = 0; id < server_.ws().connectionCount(); ++id) {
        if (server_.ws().connection(id).clientId == clientId)
            connectionUsers_.remove(id);
    }
}

QString FakeSessionState::userOfClientId(const QString& clientId) const
{
    for (const HttpBinding& binding : httpBindings_) {
        if (binding.clientId == clientId)
            return binding.userId;
    }
    return {};
}

QList<FakeSessionState::WsBinding> FakeSessionState::wsBindings(int connection) const
{
    // A negative connection asks for the bindings of all connections. The lists include refused
    // attempts, told apart by their accepted flag.
    if (connection < 0)
        return wsBindings_;
    QList<WsBinding> matching;
    for (const WsBinding& binding : wsBindings_) {
        if (binding.connection == connection)
            matching.append(binding);
    }
    return matching;
}

QString FakeSessionState::userOfConnection(int connection) const
{
    // A user bound by a frame on this connection takes precedence over the HTTP binding of its
    // client id.
    if (const auto it = connectionUsers_.constFind(connection); it != connectionUsers_.cend())
        return *it;
    // Rules out numbers the hub has not given out before one is used to look up a connection.
    if (connection < 0 || connection >= server_.ws().connectionCount())
        return {};
    return userOfClientId(server_.ws().connection(connection).clientId);
}

QList<int> FakeSessionState::connectionsOf(const QString& userId) const
{
    QList<int> ids;
    // An unbound connection resolves to an empty user id, so without this check an empty argument
    // would match each of them.
    if (userId.isEmpty())
        return ids;
    for (int id : server_.ws().openConnections()) {
        if (userOfConnection(id) == userId)
            ids.append(id);
    }
    return ids;
}

bool FakeSessionState::waitForWsBindings(int count, int timeoutMs)
{
    // Keeps the event loop running while it waits. The count covers frames since the start,
    // refused ones included, and not just those that arrive during the wait.
    return QTest::qWaitFor([&] { return wsBindings_.size() >= count; }, timeoutMs);
}

void FakeSessionState::onFrame(int connection, const QString& text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    // Text that is not a JSON object, and below it frames of another type, are ignored without an
    // answer.
    if (!doc.isObject())
        return;
    const QJsonObject frame = doc.object();
    if (asText(frame.value(u"type")) != u"bindUid")
        return;

    WsBinding binding;
    binding.connection = connection;
    binding.userId = asText(frame.value(u"user_id"));
    binding.token = asText(frame.value(u"token"));
    Session* session = validSession(binding.token);
    // Accepted only with a live token and a user id that is both given and the session's own.
    binding.accepted = session && !binding.userId.isEmpty() && session->userId == binding.userId;
    // Recorded before the refusal below, so that a test can also see attempts that were turned
    // down.
    wsBindings_.append(binding);
    // A refused frame leaves the connection as it was.
    if (!binding.accepted)
        return;
    // The session takes over the connection's client id, so a sign-out naming that client id ends
    // this session as well.
    session->clientId = server_.ws().connection(connection).clientId;
    // Replaces an earlier user of the same connection, so a connection belongs to one user at a
    // time.
    connectionUsers_.insert(connection, binding.userId);
    emit wsBound(connection, binding.userId);
}

// ---- frames

bool FakeSessionState::pushToConnection(int connection, const QString& type,
                                        const QJsonValue& data)
{
    return server_.ws().pushFrame(connection, type, data);
}

int FakeSessionState::pushToUser(const QString& userId, const QString& type, const QJsonValue& data,
                                 const QJsonObject& top)
{
    int count = 0;
    // Counts the connections whose push succeeded, so 0 can mean that the user has none open or
    // that the pushes failed.
    for (int id : connectionsOf(userId))
        count += server_.ws().pushFrame(id, type, data, top) ? 1 : 0;
    return count;
}

bool FakeSessionState::sendOffline(int connection, const QString& userId, const QString& byClientId,
                                   bool isMobile, Placement placement)
{
    // The id follows the same rule as in the user info: a number when it is up to 18 digits,
    // otherwise text.
    const QJsonObject fields{{"id", isDecimalAccount(userId) ? QJsonValue(userId.toLongLong()) : userId},
                             {"client_id", byClientId},
                             {"isMobile", isMobile}};
    const QString type = QStringLiteral("offline");
    // topLevel puts the fields beside the frame's type and sends no data value; otherwise they
    // travel as the frame's data.
    if (placement == Placement::topLevel)
        return server_.ws().pushFrame(connection, type, QJsonValue::Undefined, fields);
    return server_.ws().pushFrame(connection, type, fields);
}

int FakeSessionState::sendOfflineToUser(const QString& userId, const QString& byClientId,
                                        bool isMobile, Placement placement)
{
    int count = 0;
    for (int id : connectionsOf(userId))
        count += sendOffline(id, userId, byClientId, isMobile, placement) ? 1 : 0;
    return count;
}

bool FakeSessionState::sendUpdateConfig(int connection, const QJsonObject& config,
                                        Placement placement)
{
    const QString type = QStringLiteral("updateConfig");
    if (placement == Placement::topLevel)
        return server_.ws().pushFrame(connection, type, QJsonValue::Undefined, config);
    return server_.ws().pushFrame(connection, type, config);
}

int FakeSessionState::publishConfig(const QJsonObject& config)
{
    // The new configuration replaces the old one whole, so keys left out are gone. It is set
    // before the pushes, so a client that fetches on receiving the frame gets the same values.
    config_ = config;
    int count = 0;
    // Goes to each open connection, whether or not a user is bound to it.
    for (int id : server_.ws().openConnections())
        count += sendUpdateConfig(id, config) ? 1 : 0;
    return count;
}

} // namespace tessaro::test
