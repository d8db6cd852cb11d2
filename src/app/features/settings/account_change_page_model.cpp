/*
 * Supplies the wizard base with the steps, checks and request for changing the account. Steps
 * count from 0, and the typed values live in the base under the field key that stepAt gives for
 * each step. stepErrorKey checks the value of one step, codeTarget names the address for a code,
 * and submitRequest collects the values at the end.
 */
#include "features/settings/account_change_page_model.h"

#include "core/store/session_store.h"
#include "data/model/profile_form.h"
#include "data/repo/profile_repository.h"

namespace tessaro {
namespace {
// These keys tie the steps to the values: stepAt hands them out as field names, and codeTarget and
// submitRequest read the same entries back.
const QString kAccount = QStringLiteral("account");
const QString kNewCode = QStringLiteral("newCode");
const QString kCode = QStringLiteral("code");
} // namespace

AccountChangePageModel::AccountChangePageModel(QObject* parent) : StepWizardModel(parent) {}

QString AccountChangePageModel::title() const
{
    return t(QStringLiteral("user.changeAccount"));
}

WizardStep AccountChangePageModel::stepAt(int step) const
{
    switch (step) {
    case 0:
        return {kAccount, QStringLiteral("user.newAccount"), QStringLiteral("user.emailOrPhone"),
                QStringLiteral("user.doAuthCorrect"), false, false, false};
    case 1:
        return {kNewCode, QStringLiteral("user.naCode"), QStringLiteral("user.inputCaptcha"),
                QStringLiteral("user.stepNaCodeHint"), false, true, true};
    // Step 2 exists only for a verified user; otherwise lastStep() is 1 and the wizard ends with
    // the code of the new account.
    default:
        return {kCode, QStringLiteral("user.captcha"), QStringLiteral("user.inputCaptcha"),
                QStringLiteral("user.stepOldAccountCodeHint"), false, true, true};
    }
}

std::optional<QString> AccountChangePageModel::stepErrorKey(int step) const
{
    // Trimmed first, so a value of nothing but blanks counts as empty.
    const QString value = valueOf(stepAt(step).field).trimmed();
    switch (step) {
    case 0:
        if (value.isEmpty())
            return QStringLiteral("user.inputNewAccount");
        if (!isEmailAddress(value))
            return QStringLiteral("common.correctEmail");
        return std::nullopt;
    case 1:
        if (value.isEmpty())
            return QStringLiteral("user.inputNaCode");
        return std::nullopt;
    default:
        if (value.isEmpty())
            return QStringLiteral("user.inputCaptcha");
        return std::nullopt;
    }
}

StepWizardModel::CodeTarget AccountChangePageModel::codeTarget() const
{
    // Steps 0 and 1 deal with the new account, so the code goes to what was typed there; step 2
    // proves the current account, taken from the session.
    if (step() <= 1)
        return {valueOf(kAccount).trimmed(), QStringLiteral("user.inputNewAccount"), false};
    const auto& user = session_->state().user;
    return {user ? user->account : QString(), QStringLiteral("user.inputAccount"), false};
}

QCoro::Task<QString> AccountChangePageModel::submitRequest(ProfileRepository& profiles)
{
    // The account as typed; an unverified user has no code of the current account.
    AccountForm form{valueOf(kAccount), verified() ? valueOf(kCode) : QString(), valueOf(kNewCode)};
    // Translated before the wait, so nothing of the page is read after it; the text lives in the
    // coroutine. A failed request leaves as an exception and this text is not returned.
    const QString done = t(QStringLiteral("user.editOkRelogin"));
    co_await profiles.changeAccount(form);
    co_return done;
}

} // namespace tessaro
