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
#include <optional>

namespace tessaro::test {

class FakeMessagingServer;
class FakeSessionState;
struct FakeUser;

// The "mine" side of the fake messaging server, on top of FakeSessionState's
// users and verification codes: each user's custom stickers, profile
// (name, e-mail, sex, motto, avatar), account, password and cancellation.
// Every route answers a signed-in user only. Refusals change nothing.
//
// Codes are checked against the codes FakeSessionState sent: the account
// change wants the newest type-4 code of the current account as "code" and
// of the new account as "newCode", the password change the newest type-3
// code of the current account. A code counts once.
class FakeProfileState final : public QObject, public KeptLayer {
    Q_OBJECT

public:
    static constexpr QStringView emojiListPath = u"/enterprise/emoji/index";
    static constexpr QStringView emojiAddPath = u"/enterprise/emoji/add";
    static constexpr QStringView emojiDelPath = u"/enterprise/emoji/del";
    static constexpr QStringView emojiMovePath = u"/enterprise/emoji/move";
    static constexpr QStringView emojiUploadPath = u"/common/upload/uploadEmoji";
    static constexpr QStringView avatarUploadPath = u"/common/upload/uploadAvatar";
    static constexpr QStringView updateUserPath = u"/enterprise/im/updateUserInfo";
    static constexpr QStringView editAccountPath = u"/enterprise/im/editAccount";
    static constexpr QStringView editPasswordPath = u"/enterprise/im/editPassword";
    static constexpr QStringView deleteAccountPath = u"/enterprise/im/deleteAccount";

    FakeProfileState(FakeMessagingServer& server, FakeSessionState& session,
                     QObject* parent = nullptr);
    ~FakeProfileState() override;

    // ---- stickers: rows {src, id, file_id, name} in the user's order
    // Adds a sticker with a new id and file id; returns its id.
    qint64 addSticker(const QString& userId, const QString& src, const QString& name = {});
    // Adds a row as it is (a row without an image, say); its "id" must be new.
    void addStickerRow(const QString& userId, const QJsonObject& row);
    [[nodiscard]] QList<QJsonObject> stickers(const QString& userId) const;
    [[nodiscard]] QList<qint64> stickerIds(const QString& userId) const;

    // ---- profile
    // The user's profile as the server keeps it: the user object of the
    // sign-in reply with the accepted changes.
    [[nodiscard]] QJsonObject profile(const QString& userId) const;
    [[nodiscard]] QString accountOf(const QString& userId) const;
    [[nodiscard]] QString passwordOf(const QString& userId) const;
    [[nodiscard]] bool isCancelled(const QString& userId) const;
    // The data of the avatar upload reply; by default {"url": address}, with
    // the address stored as the user's avatar. Any other value is answered
    // as it is, and its "url", "avatar" or "path" (or the text) is stored.
    void setAvatarReplyData(const QJsonValue& data) { avatarReplyData_ = data; }

    // The next request to the path gets this refusal instead of its answer.
    void refuseNext(const QString& path, const QString& message);

    // ---- kept across restarts: every user's stickers and changes in one
    // row, a row per uploaded avatar (codes are not kept)
    [[nodiscard]] Rows keptRows() const override;
    [[nodiscard]] std::optional<QByteArray> keptRow(const QString& key) const override;
    [[nodiscard]] std::optional<Restore> readKeptRows(const Rows& rows) override;

private:
    struct UserSide {
        QList<QJsonObject> stickers;
        QJsonObject profileChanges;
        std::optional<QString> account;
        std::optional<QString> password;
        bool cancelled = false;
    };

    void route(QStringView path,
               FakeReply (FakeProfileState::*handler)(const RecordedRequest&, const FakeUser&));
    [[nodiscard]] FakeReply emojiList(const RecordedRequest& request, const FakeUser& user);
    [[nodiscard]] FakeReply emojiAdd(const RecordedRequest& request, const FakeUser& user);
    [[nodiscard]] FakeReply emojiDel(const RecordedRequest& request, const FakeUser& user);
    [[nodiscard]] FakeReply emojiMove(const RecordedRequest& request, const FakeUser& user);
    [[nodiscard]] FakeReply emojiUpload(const RecordedRequest& request, const FakeUser& user);
    [[nodiscard]] FakeReply avatarUpload(const RecordedRequest& request, const FakeUser& user);
    [[nodiscard]] FakeReply updateUser(const RecordedRequest& request, const FakeUser& user);
    [[nodiscard]] FakeReply editAccount(const RecordedRequest& request, const FakeUser& user);
    [[nodiscard]] FakeReply editPassword(const RecordedRequest& request, const FakeUser& user);
    [[nodiscard]] FakeReply deleteAccount(const RecordedRequest& request, const FakeUser& user);

    // The ids of the body's "ids" when every one is a sticker of the user.
    [[nodiscard]] std::optional<QList<qint64>> ownedIds(const QJsonObject& body,
                                                        const QString& userId) const;
    // Marks the newest unused code of that account and type as used when it
    // equals the given one.
    bool takeCode(const QString& account, int type, const QString& code);
    qint64 appendSticker(const QString& userId, const QString& src, const QString& name,
                         qint64 fileId);
    // Keeps an uploaded avatar and serves it under the path.
    void serveAvatar(const QString& path, const QByteArray& bytes);
    void keptAvatarChanged(const QString& path) const;

    FakeMessagingServer& server_;
    FakeSessionState& session_;
    QHash<QString, UserSide> users_;
    // path -> the bytes of an uploaded avatar
    QHash<QString, QByteArray> avatars_;
    qint64 nextStickerId_ = 501;
    qint64 nextFileId_ = 9001;
    int nextAvatar_ = 1;
    QJsonValue avatarReplyData_ = QJsonValue::Undefined;
    // Indexes into FakeSessionState::sentCodes().
    QSet<int> usedCodes_;
    QHash<QString, QList<QString>> refusals_;
};

} // namespace tessaro::test
