/*
 * Supplies the wizard base with the three steps of a password change, their checks and the final
 * request. What step 0 asks for depends on verified(), and stepAt, stepErrorKey and submitRequest
 * all branch on it, so they must stay in agreement. The typed values live in the base under the
 * field keys below.
 */
#include "features/settings/password_change_page_model.h"

#include "core/store/session_store.h"
#include "data/model/profile_form.h"
#include "data/repo/profile_repository.h"

namespace tessaro {
namespace {
// stepAt gives these names to the base, and the checks and the request read the values back by
// them.
const QString kCodeKey = QStringLiteral("code");
const QString kOriginal = QStringLiteral("originalPassword");
const QString kPassword = QStringLiteral("password");
const QString kRepass = QStringLiteral("repass");
} // namespace

PasswordChangePageModel::PasswordChangePageModel(QObject* parent) : StepWizardModel(parent) {}

QString PasswordChangePageModel::title() const
{
    return t(QStringLiteral("user.editPass"));
}

WizardStep PasswordChangePageModel::stepAt(int step) const
{
    switch (step) {
    case 0:
        // Both kinds of proof use step 0 but different keys, so a typed code never lands in the
        // entry of the current password.
        if (verified())
            return {kCodeKey, QStringLiteral("user.captcha"), QStringLiteral("user.inputCaptcha"),
                    QStringLiteral("user.stepCodeHint"), false, true, true};
        return {kOriginal, QStringLiteral("user.originalPass"),
                QStringLiteral("user.inputOriginalPass"), QStringLiteral("user.stepOldPassHint"),
                true, false, false};
    case 1:
        return {kPassword, QStringLiteral("user.newPass"), QStringLiteral("user.passLimit"),
                QStringLiteral("user.stepNewPassHint"), true, false, false};
    default:
        return {kRepass, QStringLiteral("user.reNewPass"), QStringLiteral("user.inputReNewPass"),
                QStringLiteral("user.stepReNewPassHint"), true, false, false};
    }
}

std::optional<QString> PasswordChangePageModel::stepErrorKey(int step) const
{
    switch (step) {
    case 0:
        if (verified() && valueOf(kCodeKey).trimmed().isEmpty())
            return QStringLiteral("user.inputCaptcha");
        return std::nullopt;
    case 1: {
        // Blanks count, as nothing is trimmed: 5 units are refused, 6 and 16 pass, 17 are refused.
        // A character outside the basic plane, such as most emoji, counts as two, so three of them
        // already reach 6.
        const qsizetype length = valueOf(kPassword).size();
        if (length < kMinLength || length > kMaxLength)
            return QStringLiteral("user.passLimit");
        return std::nullopt;
    }
    default:
        // Compares the values as typed, so "Abc123" and "abc123" differ, and so does a trailing
        // blank.
        if (valueOf(kRepass) != valueOf(kPassword))
            return QStringLiteral("user.samePass");
        return std::nullopt;
    }
}

StepWizardModel::CodeTarget PasswordChangePageModel::codeTarget() const
{
    // The code goes to the account of the signed-in user, not to anything typed here; without a
    // user the target is empty.
    const auto& user = session_->state().user;
    return {user ? user->account : QString(), QStringLiteral("user.inputNewAccount"), true};
}

QCoro::Task<QString> PasswordChangePageModel::submitRequest(ProfileRepository& profiles)
{
    // Read once, so both fields below follow the same decision: one of code and original password
    // is filled from the wizard, the other stays empty.
    const bool viaCode = verified();
    PasswordForm form;
    form.code = viaCode ? valueOf(kCodeKey) : QString();
    form.originalPassword = viaCode ? QString() : valueOf(kOriginal);
    form.password = valueOf(kPassword);
    form.repass = valueOf(kRepass);
    // The fallback is translated before the wait, so nothing of the page is read afterwards. A
    // message from the server takes precedence over it.
    const QString saved = t(QStringLiteral("common.saveOk"));
    const QString message = co_await profiles.changePassword(form);
    co_return message.isEmpty() ? saved : message;
}

} // namespace tessaro
