#pragma once

#include "core/platform/provider.h"
#include "core/model/user_info.h"
#include "data/model/profile_form.h"

#include <QCoroTask>
#include <QString>

namespace tessaro {

class AuthApi;
class ChatApi;
class UploadApi;

// The server calls of the "mine" pages: the profile, the avatar, the
// account (mobile number) and password changes and the cancellation. Every
// failure reaches the caller as the client's ApiException. The profile and
// avatar calls have already shown it (toast or relogin); the code, account,
// password and cancellation calls have not, and their pages show the
// server's message themselves. Nothing here is logged: the bodies carry
// passwords and codes.
class ProfileRepository {
public:
    ProfileRepository(ChatApi& chat, AuthApi& auth, UploadApi& upload);

    // The user with the form's values once the server accepted them; the
    // caller stores it in the session.
    QCoro::Task<UserInfo> updateProfile(UserInfo user, ProfileForm form);
    // The address of the uploaded avatar ("" when the reply names none).
    QCoro::Task<QString> uploadAvatar(QString filePath);
    // A code for the password page (forPassword) or for the account page.
    // The server's message.
    QCoro::Task<QString> sendCode(QString account, bool forPassword);
    QCoro::Task<QString> changeAccount(AccountForm form);
    QCoro::Task<QString> changePassword(PasswordForm form);
    QCoro::Task<QString> cancelAccount(QString password);

    // The code types of the verification code request.
    static constexpr int passwordCodeType = 3;
    static constexpr int accountCodeType = 4;

private:
    ChatApi& chat_;
    AuthApi& auth_;
    UploadApi& upload_;
};

extern const Provider<ProfileRepository> profileRepositoryProvider;

} // namespace tessaro
