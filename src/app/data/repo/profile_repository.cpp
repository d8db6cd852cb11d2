/*
 * Turns form values into request payloads and hands them to one of three API objects, keeping
 * nothing between calls. The profile and avatar calls await the reply before building their
 * result; the others return the API's task directly, so its result passes through untouched.
 */
#include "data/repo/profile_repository.h"

#include "core/platform/window_container.h"
#include "data/api/auth_api.h"
#include "data/api/chat_api.h"
#include "data/api/upload_api.h"

namespace tessaro {

ProfileRepository::ProfileRepository(ChatApi& chat, AuthApi& auth, UploadApi& upload)
    : chat_(chat), auth_(auth), upload_(upload)
{}

QCoro::Task<UserInfo> ProfileRepository::updateProfile(UserInfo user, ProfileForm form)
{
    auto updating = chat_.updateUserInfo(form.payload());
    co_await std::move(updating);
    // Reached only when the await did not throw, so a refused update yields no merged user. The
    // result is built from the form, since the reply is discarded.
    co_return mergeProfile(user, form);
}

QCoro::Task<QString> ProfileRepository::uploadAvatar(QString filePath)
{
    auto uploading = upload_.uploadAvatar(std::move(filePath));
    const QJsonValue data = co_await std::move(uploading);
    co_return avatarUrlOf(data);
}

QCoro::Task<QString> ProfileRepository::sendCode(QString account, bool forPassword)
{
    // With forPassword true the payload carries type 3, otherwise type 4.
    return auth_.sendCodeMessage(
        QJsonObject{{QStringLiteral("account"), account},
                    {QStringLiteral("type"), forPassword ? passwordCodeType : accountCodeType}});
}

QCoro::Task<QString> ProfileRepository::changeAccount(AccountForm form)
{
    return chat_.editAccountMessage(form.payload());
}

QCoro::Task<QString> ProfileRepository::changePassword(PasswordForm form)
{
    return chat_.editPasswordMessage(form.payload());
}

QCoro::Task<QString> ProfileRepository::cancelAccount(QString password)
{
    return chat_.deleteAccountMessage(QJsonObject{{QStringLiteral("password"), password}});
}

const Provider<ProfileRepository> profileRepositoryProvider{
    QStringLiteral("profileRepository"), [](WindowContainer& c) {
        return std::make_unique<ProfileRepository>(c.read(chatApiProvider), c.read(authApiProvider),
                                                   c.read(uploadApiProvider));
    }};

} // namespace tessaro
