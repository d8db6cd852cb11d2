/*
 * Reads the user's switches from the session and writes them back there, keeping no copy of its
 * own. The language goes through the window's LocaleController, fetched when the model is
 * attached. pickLanguage spawns runPickLanguage, which shows the dialog and passes its answer to
 * chooseLanguage.
 */
#include "features/settings/app_setting_page_model.h"

#include "core/i18n/app_i18n.h"
#include "core/i18n/locale_controller.h"
#include "core/platform/window_container.h"
#include "core/store/session_store.h"
#include "core/ui/overlay_presenter.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"

#include <QPointer>
#include <QQmlComponent>

namespace tessaro {

AppSettingPageModel::AppSettingPageModel(QObject* parent) : MineScreenModel(parent) {}

void AppSettingPageModel::attached()
{
    locale_ = &container_->read(localeProvider);
    // Forwards one signal to the other, so a new language choice makes QML read the label, the
    // code and the picker entries again.
    connect(locale_, &LocaleController::choiceChanged, this, &MineScreenModel::changed);
}

bool AppSettingPageModel::voice() const
{
    // Sound and vibration read as on while there is no session; circleAvatar reads as off.
    return session_ ? session_->state().setting.voiceStatus : true;
}

bool AppSettingPageModel::vibrate() const
{
    return session_ ? session_->state().setting.vibrateStatus : true;
}

bool AppSettingPageModel::circleAvatar() const
{
    return session_ && session_->state().setting.circleAvatar;
}

void AppSettingPageModel::setVoice(bool on)
{
    // Only the named field is replaced, and the others keep what the session holds at this moment.
    // Without a session the switch does nothing.
    if (session_)
        session_->applySetting(session_->state().setting.copyWith({.voiceStatus = on}));
}

void AppSettingPageModel::setVibrate(bool on)
{
    if (session_)
        session_->applySetting(session_->state().setting.copyWith({.vibrateStatus = on}));
}

void AppSettingPageModel::setCircleAvatar(bool on)
{
    if (session_)
        session_->applySetting(session_->state().setting.copyWith({.circleAvatar = on}));
}

QString AppSettingPageModel::languageLabel() const
{
    if (!locale_ || !i18n_->isLoaded())
        return {};
    return LocaleController::labelOf(locale_->choice(), *i18n_);
}

QString AppSettingPageModel::languageCode() const
{
    if (!locale_)
        return {};
    // Following the system is a choice of its own, so it is reported as "system" and not as the
    // language it leads to.
    return locale_->followsSystem() ? QStringLiteral("system") : locale_->code();
}

QVariantList AppSettingPageModel::languages() const
{
    QVariantList out;
    // The labels need loaded translations; until then the list is empty.
    if (!i18n_ || !i18n_->isLoaded())
        return out;
    for (const LocaleOption& option : LocaleController::pickerItems(*i18n_))
        out.append(QVariantMap{{QStringLiteral("code"), option.code},
                               {QStringLiteral("label"), option.label}});
    return out;
}

void AppSettingPageModel::pickLanguage(QQmlComponent* content)
{
    spawn(runPickLanguage(content), QStringLiteral("[设置] 选择语言"));
}

QCoro::Task<> AppSettingPageModel::runPickLanguage(QQmlComponent* content)
{
    OverlayPresenter* presenter = overlay();
    // picking_ stays set while the dialog is open, so a second tap returns here and does not open
    // another one.
    if (!presenter || !view() || !content || picking_)
        co_return;
    picking_ = true;
    OwnerGuard guard(this);
    std::optional<QVariant> answer;
    try {
        answer = co_await guard(presenter->showVelicDialog(
            view(), content,
            {VelicDialogAction{t(QStringLiteral("common.cancel")), QStringLiteral("cancel"),
                               VelicDialogTone::plain, {}}}));
    } catch (...) {
        // The model may have been destroyed during the wait. The guard is a local of the coroutine
        // and can still be asked, while picking_ is a member and may be written only when the
        // model is alive.
        if (guard.alive())
            picking_ = false;
        throw;
    }
    // Cleared before the language is set, so the picker can be opened again while that still runs.
    picking_ = false;
    // A dialog closed without an answer becomes an empty code, which chooseLanguage ignores just
    // like "cancel".
    co_await chooseLanguage(answer ? answer->toString() : QString());
}

QCoro::Task<> AppSettingPageModel::chooseLanguage(QString code)
{
    if (!locale_ || code.isEmpty() || code == u"cancel")
        co_return;
    // The language belongs to the window: it changes even when the page goes.
    co_await locale_->setLocale(code);
}

} // namespace tessaro
