/*
 * Drives a multi-step form whose steps, checks and requests come from a subclass through virtual
 * methods. runNext() checks the step and either moves on or hands over to runSubmit();
 * runSendCode() requests a code and, on success, starts the countdown that blocks another request.
 * These coroutines can outlive the model, so after a wait they go through a QPointer before
 * touching it, and what they need regardless, such as the log tag, is fetched beforehand.
 */
#include "features/settings/step_wizard_model.h"

#include "core/net/api_exception.h"
#include "core/platform/time_providers.h"
#include "core/platform/window_container.h"
#include "core/router/app_router.h"
#include "core/store/session_store.h"
#include "core/util/async.h"
#include "core/util/busy_flag.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "data/repo/profile_repository.h"

#include <QPointer>

#include <optional>

namespace tessaro {

StepWizardModel::StepWizardModel(QObject* parent) : MineScreenModel(parent) {}

bool StepWizardModel::verified() const
{
    return session_ && session_->state().user && session_->state().user->isAuth != 0;
}

QString StepWizardModel::label() const
{
    return t(current().labelKey);
}

QString StepWizardModel::placeholder() const
{
    return t(current().placeholderKey);
}

QString StepWizardModel::hint() const
{
    return t(current().hintKey);
}

void StepWizardModel::setText(const QString& text)
{
    // Texts are keyed by field name, not by step number, so steps naming the same field would
    // share one text.
    const QString name = current().field;
    if (texts_.value(name) == text)
        return;
    texts_.insert(name, text);
    emit textChanged();
}

bool StepWizardModel::filled() const
{
    const QString value = text();
    // Three spaces count as filled in a hidden step, but not in a visible one.
    return current().hidden ? !value.isEmpty() : !value.trimmed().isEmpty();
}

QString StepWizardModel::actionText() const
{
    return t(step_ >= lastStep() ? QStringLiteral("common.done") : QStringLiteral("common.next"));
}

QString StepWizardModel::sendCodeText() const
{
    return countdown_ > 0 ? QStringLiteral("%1s").arg(countdown_) : t(QStringLiteral("user.sendCode"));
}

void StepWizardModel::setStep(int step)
{
    if (step == step_)
        return;
    step_ = step;
    emit stepChanged();
    // The shown text belongs to the step's field, so text and filled change with the step even
    // though nothing was typed.
    emit textChanged();
}

void StepWizardModel::next()
{
    spawn(runNext(), logTag());
}

QCoro::Task<> StepWizardModel::runNext()
{
    if (!isAttached() || submitting_)
        co_return;
    if (const auto key = stepErrorKey(step_)) {
        toast(t(*key));
        co_return;
    }
    if (step_ < lastStep()) {
        setStep(step_ + 1);
        co_return;
    }
    co_await runSubmit();
}

void StepWizardModel::back()
{
    if (step_ > 0)
        setStep(step_ - 1);
    else if (router_)
        router_->pop();
}

void StepWizardModel::sendCode()
{
    spawn(runSendCode(), logTag());
}

QCoro::Task<> StepWizardModel::runSendCode()
{
    // A request is refused while the countdown still shows 1 and accepted again at 0.
    if (!isAttached() || sending_ || countdown_ > 0)
        co_return;
    const CodeTarget target = codeTarget();
    if (target.account.trimmed().isEmpty()) {
        toast(t(target.blankKey));
        co_return;
    }
    ProfileRepository& profiles = container_->read(profileRepositoryProvider);
    const QPointer<StepWizardModel> self(this);
    const QString tag = logTag();
    // Every way out frees the button, a reply that went without an answer too.
    const BusyFlag busy(this, sending_, [this] { emit busyChanged(); });
    try {
        // A failure throws past startCountdown(), so the user can ask for a code again at once.
        const QString message = co_await profiles.sendCode(target.account, target.forPassword);
        if (self) {
            if (!message.isEmpty())
                self->toast(message);
            self->startCountdown();
        }
    } catch (const ApiException& e) {
        logEvent(tag, QStringLiteral("发送验证码失败：") + e.message());
        if (self)
            self->toast(e.message());
    }
}

QCoro::Task<> StepWizardModel::runSubmit()
{
    if (submitting_)
        co_return;
    ProfileRepository& profiles = container_->read(profileRepositoryProvider);
    AppRouter* router = router_;
    const QPointer<StepWizardModel> self(this);
    const QString tag = logTag();
    // Kept in an optional so that the flag can be released by hand before pop() closes the page;
    // on the other paths it is released when the coroutine ends.
    std::optional<BusyFlag> busy(std::in_place, this, submitting_, [this] { emit busyChanged(); });
    try {
        const QString done = co_await submitRequest(profiles);
        if (self) {
            self->toast(done);
            busy.reset();
            router->pop();
        }
        co_return;
    } catch (const ApiException& e) {
        logEvent(tag, QStringLiteral("提交失败：") + e.message());
        if (self)
            self->toast(e.message());
    }
}

void StepWizardModel::startCountdown()
{
    // The new number retires a loop still sleeping from an earlier countdown: on waking it sees a
    // different generation and ends without counting.
    const quint64 generation = ++countdownGeneration_;
    countdown_ = kCountdownSeconds;
    emit countdownChanged();
    spawn(runCountdown(generation), logTag());
}

QCoro::Task<> StepWizardModel::runCountdown(quint64 generation)
{
    Scheduler& scheduler = container_->read(schedulerProvider);
    const QPointer<StepWizardModel> self(this);
    while (true) {
        co_await sleep(scheduler, 1000);
        if (!self || self->countdownGeneration_ != generation)
            co_return;
        // From 60 the first tick gives 59 and the sixtieth gives 0; that 0 is still announced, so
        // the button gets its normal text back before the loop ends.
        self->countdown_ -= 1;
        emit self->countdownChanged();
        if (self->countdown_ < 1)
            co_return;
    }
}

} // namespace tessaro
