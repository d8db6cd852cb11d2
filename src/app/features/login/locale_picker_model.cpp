/*
 * Supplies the language chip and its picker from the locale controller and the i18n tables.
 * label() and items() read both again on every call and cache nothing, so choiceChanged is what
 * makes the bindings refresh. A pick runs as a spawned coroutine that checks the code against the
 * picker's own rows before handing it to the controller.
 */
#include "features/login/locale_picker_model.h"

#include "core/i18n/app_i18n.h"
#include "core/i18n/locale_controller.h"
#include "core/util/spawn.h"

namespace tessaro {

LocalePickerModel::LocalePickerModel(QObject* parent) : SignInModel(parent) {}

void LocalePickerModel::attach()
{
    if (services_.locale)
        connect(services_.locale, &LocaleController::choiceChanged, this,
                &LocalePickerModel::choiceChanged);
    // The labels are built with the i18n object, so they are read again on a revision change even
    // when the choice itself stays the same.
    connect(this, &SignInModel::revisionChanged, this, &LocalePickerModel::choiceChanged);
    emit choiceChanged();
}

QString LocalePickerModel::label() const
{
    if (!services_.locale || !services_.i18n)
        return {};
    return LocaleController::labelOf(services_.locale->choice(), *services_.i18n);
}

QVariantList LocalePickerModel::items() const
{
    QVariantList out;
    if (!services_.locale || !services_.i18n)
        return out;
    const LocaleChoice& choice = services_.locale->choice();
    // While the system is followed the "system" row is marked, even if choice.code also names a
    // language, so two rows are not marked for one choice.
    const QString current = choice.followsSystem ? QStringLiteral("system") : choice.code;
    const QList<LocaleOption> options = LocaleController::pickerItems(*services_.i18n);
    for (const LocaleOption& option : options) {
        out.append(QVariantMap{{QStringLiteral("code"), option.code},
                               {QStringLiteral("label"), option.label},
                               {QStringLiteral("current"), option.code == current}});
    }
    return out;
}

void LocalePickerModel::pick(const QString& code)
{
    spawn(pickTask(code), QStringLiteral("[语言]"));
}

QCoro::Task<> LocalePickerModel::pickTask(QString code)
{
    if (!services_.locale || !services_.i18n)
        co_return;
    bool known = false;
    const QList<LocaleOption> options = LocaleController::pickerItems(*services_.i18n);
    for (const LocaleOption& option : options)
        known = known || option.code == code;
    // QML can pass any string to pick(); a code that is not among the rows ends here and does not
    // reach setLocale().
    if (!known)
        co_return;
    co_await services_.locale->setLocale(code);
}

} // namespace tessaro
