/*
 * Answers the sticker, profile and account requests of signed-in users from state kept per user in
 * users_. The constructor registers every path through route, whose wrapper applies the checks
 * common to all before it calls the member handler. Edits do not overwrite the session's user
 * records: a changed account, password or profile field is kept in users_ and laid over the
 * session's data when profile, accountOf or passwordOf reads it. Verification codes come from the
 * session's list of sent codes, and usedCodes_ remembers which are spent. Server and session are
 * used by reference and must outlive this object.
 */
#include "fake_profile_state.h"

#include "core/util/json_value.h"
#include "fake_messaging_server.h"
#include "fake_session_state.h"
#include "fake_state_helpers.h"

#include <QJsonArray>

namespace tessaro::test {

namespace {

// A success with a message for the client to show and null as data.
FakeReply done(const QString& message)
{
    return FakeReply::envelope(0, message, QJsonValue::Null);
}

qint64 rowIdOf(const QJsonObject& row)
{
    return asInt(row.value(u"id"), 0);
}

} // namespace

FakeProfileState::FakeProfileState(FakeMessagingServer& server, FakeSessionState& session,
                                   QObject* parent)
    : QObject(parent), server_(server), session_(session)
{
    route(emojiListPath, &FakeProfileState::emojiList);
    route(emojiAddPath, &FakeProfileState::emojiAdd);
    route(emojiDelPath, &FakeProfileState::emojiDel);
    route(emojiMovePath, &FakeProfileState::emojiMove);
    route(emojiUploadPath, &FakeProfileState::emojiUpload);
    route(avatarUploadPath, &FakeProfileState::avatarUpload);
    route(updateUserPath, &FakeProfileState::updateUser);
    route(editAccountPath, &FakeProfileState::editAccount);
    route(editPasswordPath, &FakeProfileState::editPassword);
    route(deleteAccountPath, &FakeProfileState::deleteAccount);
}

// The registered lambdas hold this, so their routes must go before the object does. A path added
// in the constructor has to be added here too. The avatar routes stay: their handlers own a copy
// of the bytes.
FakeProfileState::~FakeProfileState()
{
    for (const QStringView path :
         {emojiListPath, emojiAddPath, emojiDelPath, emojiMovePath, emojiUploadPath,
          avatarUploadPath, updateUserPath, editAccountPath, editPasswordPath, deleteAccountPath})
        server_.removeRoute(path.toString());
}

void FakeProfileState::route(QStringView path,
                             FakeReply (FakeProfileState::*handler)(const RecordedRequest&,
                                                                    const FakeUser&))
{
    // The lambda outlives the view passed in, so it needs its own string.
    const QString key = path.toString();
    session_.addAuthorizedRoute(
        key, [this, key, handler](const RecordedRequest& request, const FakeUser& user) {
            // A queued refusal comes before everything else and is used up by one request. The
            // handler does not run then, so the state stays as it was.
            QList<QString>& queued = refusals_[key];
            if (!queued.isEmpty())
                return refused(queued.takeFirst());
            // This check makes deletion final for all routes here, including a second attempt to
            // delete. Reading with value() does not create an entry for the user.
            if (users_.value(user.id).cancelled)
                return refused(QStringLiteral("账号已注销"), QStringLiteral("Account deleted"));
            const FakeReply reply = (this->*handler)(request, user);
            // Runs after each handler call, even when the handler refused or only listed
            // something.
            keptChanged(keptAll);
            return reply;
        });
}

void FakeProfileState::refuseNext(const QString& path, const QString& message)
{
    // Refusals queue up: two calls refuse the next two requests, in that order. The path must be
    // spelled exactly as registered, because the wrapper looks up the same string.
    refusals_[path].append(message);
}

// ---- stickers

qint64 FakeProfileState::appendSticker(const QString& userId, const QString& src,
                                       const QString& name, qint64 fileId)
{
    // Sticker ids come from one counter for all users, so two users never get the same generated
    // id.
    const qint64 id = nextStickerId_++;
    users_[userId].stickers.append(QJsonObject{{QStringLiteral("src"), src},
                                               {QStringLiteral("id"), id},
                                               {QStringLiteral("file_id"), fileId},
                                               {QStringLiteral("name"), name}});
    // Needed for tests that add stickers directly. When a handler gets here, the wrapper in route
    // calls it once more.
    keptChanged(keptAll);
    return id;
}

qint64 FakeProfileState::addSticker(const QString& userId, const QString& src, const QString& name)
{
    return appendSticker(userId, src, name, nextFileId_++);
}

void FakeProfileState::addStickerRow(const QString& userId, const QJsonObject& row)
{
    users_[userId].stickers.append(row);
    // Moves the counter past the given id, so generated ids cannot collide with it: with the
    // counter at 10, a row with id 50 moves it to 51 and a row with id 3 leaves it at 10. The row
    // itself is stored as given.
    nextStickerId_ = std::max(nextStickerId_, rowIdOf(row) + 1);
    keptChanged(keptAll);
}

QList<QJsonObject> FakeProfileState::stickers(const QString& userId) const
{
    return users_.value(userId).stickers;
}

QList<qint64> FakeProfileState::stickerIds(const QString& userId) const
{
    QList<qint64> ids;
    for (const QJsonObject& row : users_.value(userId).stickers)
        ids.append(rowIdOf(row));
    return ids;
}

// Reads "ids" from the body and accepts all or nothing, so the callers never apply half a request.
// With stickers 1, 2 and 3, [3, 1] comes back in that order, while [3, 9], an empty list or a
// missing one gives nullopt. Repeated ids are kept.
std::optional<QList<qint64>> FakeProfileState::ownedIds(const QJsonObject& body,
                                                        const QString& userId) const
{
    const QJsonValue value = body.value(u"ids");
    if (!value.isArray() || value.toArray().isEmpty())
        return std::nullopt;
    const QList<qint64> owned = stickerIds(userId);
    QList<qint64> ids;
    for (const QJsonValue& id : value.toArray()) {
        if (!id.isDouble() || !owned.contains(id.toInteger()))
            return std::nullopt;
        ids.append(id.toInteger());
    }
    return ids;
}

FakeReply FakeProfileState::emojiList(const RecordedRequest&, const FakeUser& user)
{
    QJsonArray rows;
    for (const QJsonObject& row : users_.value(user.id).stickers)
        rows.append(row);
    return FakeReply::ok(rows);
}

FakeReply FakeProfileState::emojiAdd(const RecordedRequest& request, const FakeUser& user)
{
    const QJsonValue fileId = bodyOf(request).value(u"file_id");
    // The id must be a JSON number; the same digits sent as a string are refused.
    if (!fileId.isDouble() || fileId.toInteger() <= 0)
        return refused(QStringLiteral("表情不存在"), QStringLiteral("Sticker not found"));
    // Duplicates are found by file_id, not by sticker id, and only among this user's own stickers.
    for (const QJsonObject& row : users_.value(user.id).stickers)
        if (asInt(row.value(u"file_id")) == fileId.toInteger())
            return refused(QStringLiteral("已经添加过了"), QStringLiteral("Already added"));
    appendSticker(user.id, QStringLiteral("/static/emoji/%1.png").arg(fileId.toInteger()), {},
                  fileId.toInteger());
    return FakeReply::ok();
}

FakeReply FakeProfileState::emojiDel(const RecordedRequest& request, const FakeUser& user)
{
    const auto ids = ownedIds(bodyOf(request), user.id);
    if (!ids)
        return refused(QStringLiteral("表情不存在"), QStringLiteral("Sticker not found"));
    QList<QJsonObject>& rows = users_[user.id].stickers;
    rows.removeIf([&](const QJsonObject& row) { return ids->contains(rowIdOf(row)); });
    return FakeReply::ok();
}

// Moves the named stickers to the front in the order of the request; the others follow in their
// old order. Rows 1, 2, 3, 4 with ids [3, 1] become 3, 1, 2, 4.
FakeReply FakeProfileState::emojiMove(const RecordedRequest& request, const FakeUser& user)
{
    const auto ids = ownedIds(bodyOf(request), user.id);
    if (!ids)
        return refused(QStringLiteral("表情不存在"), QStringLiteral("Sticker not found"));
    QList<QJsonObject>& rows = users_[user.id].stickers;
    QList<QJsonObject> front;
    // The outer loop runs over the ids, which is what gives the front its order. The contains test
    // lets an id that was sent twice move its row only once.
    for (const qint64 id : *ids)
        for (const QJsonObject& row : rows)
            if (rowIdOf(row) == id && !front.contains(row))
                front.append(row);
    // The moved rows must leave the list before the two parts are joined, or they would appear
    // twice.
    rows.removeIf([&](const QJsonObject& row) { return ids->contains(rowIdOf(row)); });
    rows = front + rows;
    return FakeReply::ok();
}

FakeReply FakeProfileState::emojiUpload(const RecordedRequest& request, const FakeUser& user)
{
    const MultipartPart* file = request.part(u"file");
    // The part also needs a file name, so a plain form field called "file" does not pass.
    if (!file || !file->fileName || file->bytes.isEmpty())
        return refused(QStringLiteral("请选择文件"), QStringLiteral("Choose a file"));
    const qint64 fileId = nextFileId_++;
    const QString src = QStringLiteral("/static/emoji/%1.png").arg(fileId);
    // The upload is in the user's list at once, so a later emojiAdd with the returned file_id is
    // refused as already added. The bytes are only checked for being there and are not kept.
    appendSticker(user.id, src, *file->fileName, fileId);
    return FakeReply::ok(
        QJsonObject{{QStringLiteral("file_id"), fileId}, {QStringLiteral("src"), src}});
}

// ---- profile

QJsonObject FakeProfileState::profile(const QString& userId) const
{
    // Layers three sources, later ones winning: the session's user info, the fields edited here,
    // and last the current account. An unknown user gives an empty object.
    const std::optional<FakeUser> user = session_.user(userId);
    if (!user)
        return {};
    QJsonObject map = session_.userInfoOf(*user);
    const UserSide side = users_.value(userId);
    for (auto it = side.profileChanges.constBegin(); it != side.profileChanges.constEnd(); ++it)
        map.insert(it.key(), it.value());
    map.insert(QStringLiteral("account"), accountOf(userId));
    return map;
}

QString FakeProfileState::accountOf(const QString& userId) const
{
    // An account set here wins over the session's; an unknown user gives an empty string.
    // passwordOf follows the same rule.
    const UserSide side = users_.value(userId);
    if (side.account)
        return *side.account;
    const std::optional<FakeUser> user = session_.user(userId);
    return user ? user->account : QString();
}

QString FakeProfileState::passwordOf(const QString& userId) const
{
    const UserSide side = users_.value(userId);
    if (side.password)
        return *side.password;
    const std::optional<FakeUser> user = session_.user(userId);
    return user ? user->password : QString();
}

bool FakeProfileState::isCancelled(const QString& userId) const
{
    return users_.value(userId).cancelled;
}

FakeReply FakeProfileState::updateUser(const RecordedRequest& request, const FakeUser& user)
{
    const QJsonObject body = bodyOf(request);
    // Trimming serves only this test; the name is stored with its spaces.
    if (asText(body.value(u"realname")).trimmed().isEmpty())
        return refused(QStringLiteral("请输入昵称"), QStringLiteral("Enter a nickname"));
    QJsonObject& changes = users_[user.id].profileChanges;
    // All four fields are written each time, so a field missing from the body does not keep its
    // earlier value.
    changes.insert(QStringLiteral("realname"), asText(body.value(u"realname")));
    changes.insert(QStringLiteral("email"), asText(body.value(u"email")));
    changes.insert(QStringLiteral("sex"), asInt(body.value(u"sex")));
    changes.insert(QStringLiteral("motto"), asText(body.value(u"motto")));
    return FakeReply::ok();
}

FakeReply FakeProfileState::avatarUpload(const RecordedRequest& request, const FakeUser& user)
{
    const MultipartPart* file = request.part(u"file");
    const MultipartPart* ext = request.part(u"ext");
    if (!file || !file->fileName || file->bytes.isEmpty() || !ext || ext->bytes != "png")
        return refused(QStringLiteral("请选择图片"), QStringLiteral("Choose a picture"));
    // When a test has set avatarReplyData_, that value is the answer as it stands and the uploaded
    // bytes are not served. Undefined means the normal upload below.
    QJsonValue data = avatarReplyData_;
    if (data.isUndefined()) {
        // Served by this server, so the new face shows wherever it is listed.
        const QString path = QStringLiteral("/static/avatar/%1-%2.png").arg(user.id).arg(nextAvatar_++);
        // The counter gives each upload its own path, so a new picture never replaces the bytes
        // behind an older address. The bytes are in avatars_ before keptAvatarChanged is told the
        // path.
        serveAvatar(path, file->bytes);
        keptAvatarChanged(path);
        data = QJsonObject{{QStringLiteral("url"), server_.url(path).toString()}};
    }
    // Works out which address the answer stands for. A string is taken whole; in an object the
    // first of url, avatar and path that is neither missing nor null wins, so {"url": null,
    // "avatar": "/a.png"} stores "/a.png". Other shapes store an empty string.
    QString stored;
    if (data.isString()) {
        stored = data.toString();
    } else {
        const QJsonObject map = data.toObject();
        for (const char* key : {"url", "avatar", "path"})
            if (!map.value(QLatin1String(key)).isNull() &&
                !map.value(QLatin1String(key)).isUndefined()) {
                stored = asText(map.value(QLatin1String(key)));
                break;
            }
    }
    users_[user.id].profileChanges.insert(QStringLiteral("avatar"), stored);
    // An empty address is still recorded in the user's own profile above, but the session's info
    // keeps the previous avatar.
    if (!stored.isEmpty())
        session_.mergeUserInfo(user.id, {{QStringLiteral("avatar"), stored}});
    return FakeReply::ok(data);
}

void FakeProfileState::serveAvatar(const QString& path, const QByteArray& bytes)
{
    avatars_.insert(path, bytes);
    // Registered on the server directly and not through the session, so the picture loads without
    // authorization.
    server_.addRoute(path,
                     [bytes](const auto&) { return FakeReply::raw(200, bytes, "image/png"); });
}

// Only the newest code sent for this account and type counts, and only once. If 111 and then 222
// were sent, 111 is refused even though nobody used it, and 222 works one time.
bool FakeProfileState::takeCode(const QString& account, int type, const QString& code)
{
    const QList<FakeSessionState::SentCode>& sent = session_.sentCodes();
    for (int i = int(sent.size()) - 1; i >= 0; --i) {
        const FakeSessionState::SentCode& candidate = sent.at(i);
        if (candidate.account != account || candidate.type != type)
            continue;
        if (usedCodes_.contains(i) || candidate.code != code || code.isEmpty())
            return false;
        // Codes are remembered by their index in the session's list, which relies on that list
        // only growing at its end.
        usedCodes_.insert(i);
        return true;
    }
    return false;
}

FakeReply FakeProfileState::editAccount(const RecordedRequest& request, const FakeUser& user)
{
    const QJsonObject body = bodyOf(request);
    const QString account = asText(body.value(u"account")).trimmed();
    if (account.isEmpty())
        return refused(QStringLiteral("请输入账号"), QStringLiteral("Enter an account"));
    // Compares the accounts as they are now, edits included, so an account that another user has
    // changed away from is free again.
    for (const FakeUser& other : session_.users())
        if (other.id != user.id && accountOf(other.id) == account)
            return refused(QStringLiteral("账号已存在"),
                           QStringLiteral("This account already exists"));
    const QString current = accountOf(user.id);
    // A refusal leaves both codes unused. An unverified user has no account
    // that could receive a code: only the new account's code counts.
    const QSet<int> before = usedCodes_;
    const bool verified = asInt(profile(user.id).value(u"is_auth"), 0) != 0;
    // The old account's code is tested first, and takeCode marks it as spent even if the new
    // account's code then fails. A verified user who enters the current account again is refused,
    // because both tests would need the same newest code.
    if ((verified && !takeCode(current, 4, asText(body.value(u"code")))) ||
        !takeCode(account, 4, asText(body.value(u"newCode")))) {
        // Gives back the first code when only the second was wrong, so the user can retry with it.
        usedCodes_ = before;
        return refused(QStringLiteral("验证码错误"), QStringLiteral("Wrong verification code"));
    }
    users_[user.id].account = account;
    return done(shown(QStringLiteral("账号修改成功"), QStringLiteral("Account changed")));
}

FakeReply FakeProfileState::editPassword(const RecordedRequest& request, const FakeUser& user)
{
    const QJsonObject body = bodyOf(request);
    const QString password = asText(body.value(u"password"));
    if (password.isEmpty())
        return refused(QStringLiteral("请输入新密码"), QStringLiteral("Enter a new password"));
    // The proof is a code sent to the account or the current password (a
    // verified user sends the code, another the password); whatever is
    // given must be right.
    const QString code = asText(body.value(u"code"));
    const QString original = asText(body.value(u"originalPassword"));
    // The password is tested if one was given or if there is no code to stand in for it; a code
    // alone skips this test. Doing it before takeCode means that a wrong password does not use up
    // the code.
    if ((!original.isEmpty() || code.isEmpty()) && original != passwordOf(user.id))
        return refused(QStringLiteral("原密码错误"), QStringLiteral("Wrong current password"));
    if (!code.isEmpty() && !takeCode(accountOf(user.id), 3, code))
        return refused(QStringLiteral("验证码错误"), QStringLiteral("Wrong verification code"));
    users_[user.id].password = password;
    return done(shown(QStringLiteral("密码修改成功"), QStringLiteral("Password changed")));
}

FakeReply FakeProfileState::deleteAccount(const RecordedRequest& request, const FakeUser& user)
{
    // Compares with passwordOf, so after editPassword only the new password works.
    if (asText(bodyOf(request).value(u"password")) != passwordOf(user.id))
        return refused(QStringLiteral("密码错误"), QStringLiteral("Wrong password"));
    // Only the flag is set; stickers and edits stay in users_. From the next request on, the
    // wrapper in route turns this user away.
    users_[user.id].cancelled = true;
    return done(shown(QStringLiteral("账号已注销"), QStringLiteral("Account deleted")));
}

} // namespace tessaro::test
