/*
 * Decides which language a window uses and keeps the loaded table, the stored setting and the
 * announced choice in step. A change runs in a fixed order: load the table, write the setting,
 * then set the choice and signal it. System locale names are parsed into tags and matched against
 * the shipped languages, with English as the last resort. The provider at the end ties this to the
 * credential store, whose change signal leads back into setLocale().
 */
#include "core/i18n/locale_controller.h"
#include "core/i18n/app_i18n.h"
#include "core/platform/window_container.h"
#include "core/store/credential_store.h"

#include "core/i18n/app_i18n.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"

#include <exception>

namespace tessaro {
namespace {

constexpr QStringView kLocaleTag = u"[i18n]";

const QString& systemCode()
{
    static const QString code = QStringLiteral("system");
    return code;
}

} // namespace

LocaleController::LocaleController(AppI18n& i18n, ReadLanguage readLanguage,
                                   WriteLanguage writeLanguage, PreferredLocales preferredLocales,
                                   QObject* parent)
    : QObject(parent), i18n_(i18n), readLanguage_(std::move(readLanguage)),
      writeLanguage_(std::move(writeLanguage)), preferredLocales_(std::move(preferredLocales))
{
    // Only the choice is worked out here. The table is not loaded, and no signal is sent for this
    // first value.
    if (auto stored = storedLanguage())
        choice_ = {*stored, false};
    else
        choice_ = {systemLocaleCode(), true};
}

std::optional<QString> LocaleController::storedLanguage() const
{
    auto stored = readLanguage_();
    if (stored && isSupportedLocaleCode(*stored))
        return stored;
    return std::nullopt;
}

QString LocaleController::systemLocaleCode() const
{
    return systemLocaleCode(preferredLocales_);
}

QCoro::Task<> LocaleController::setLocale(QString code)
{
    // "system" is a picker value and not a language code, so it must be caught before load(),
    // which would reject it.
    if (code == systemCode()) {
        auto follow = setSystem();
        co_await std::move(follow);
        co_return;
    }
    // The flag is compared as well as the code: going from following the system in "en" to an
    // explicit "en" still has to store the setting.
    if (!choice_.followsSystem && choice_.code == code)
        co_return;
    OwnerGuard guard(this);
    // Loading comes first because it throws for an unknown code or a bad table, and then nothing
    // is stored. The choice is set last, after the write has completed, so a failed write sends no
    // signal.
    i18n_.load(code);
    auto write = guard(writeLanguage_(code));
    co_await std::move(write);
    setChoice({code, false});
}

QCoro::Task<> LocaleController::setSystem()
{
    if (choice_.followsSystem)
        co_return;
    OwnerGuard guard(this);
    const QString code = systemLocaleCode();
    i18n_.load(code);
    // No value removes the stored entry, so the next start finds none and follows the system
    // again.
    auto write = guard(writeLanguage_(std::nullopt));
    co_await std::move(write);
    setChoice({code, true});
}

QCoro::Task<> LocaleController::syncWithSystem()
{
    if (!choice_.followsSystem)
        co_return;
    const QString code = systemLocaleCode();
    if (code == choice_.code)
        co_return;
    // Nothing is written here: following the system is expressed by the absence of a stored
    // language, and that has not changed.
    i18n_.load(code);
    setChoice({code, true});
}

void LocaleController::setChoice(LocaleChoice choice)
{
    // Setting an equal choice sends no signal, so listeners do not rebuild for nothing.
    if (choice == choice_)
        return;
    choice_ = std::move(choice);
    emit choiceChanged(choice_);
}

QString LocaleController::systemLocaleCode(const PreferredLocales& source)
{
    // Stays empty when the source throws, so both handlers lead to the "en" at the end and no
    // exception leaves this function.
    QStringList preferred;
    try {
        preferred = source();
    } catch (const std::exception& e) {
        logEvent(kLocaleTag, QStringLiteral("读系统语言失败（") + QString::fromUtf8(e.what()) +
                           QStringLiteral("），先按英语加载"));
    } catch (...) {
        logEvent(kLocaleTag, QStringLiteral("读系统语言失败（未知错误），先按英语加载"));
    }
    // The user's order decides: "ko-KR", "fr-CA", "en" gives "fr", because Korean maps to no
    // shipped language and is passed over.
    for (const auto& name : preferred)
        if (auto code = codeOf(name))
            return *code;
    return QStringLiteral("en");
}

QStringList LocaleController::systemPreferredLocales()
{
    return QLocale::system().uiLanguages();
}

std::optional<QString> LocaleController::codeOf(const LocaleTag& locale)
{
    const QString language = locale.language.toLower();
    if (language == u"zh") {
        // Chinese is split by script or region: "zh_TW" has no script but its region gives
        // "zh-Hant", while "zh-CN" and plain "zh" give "zh-Hans".
        const QString region = locale.region.toUpper();
        if (locale.script.toLower() == u"hant" || region == u"TW" || region == u"HK" ||
            region == u"MO")
            return QStringLiteral("zh-Hant");
        return QStringLiteral("zh-Hans");
    }
    // The region plays no part for these languages, so "es-419" and "es-ES" both give "es".
    for (const char* plain : {"en", "ja", "es", "fr", "de"})
        if (language == QLatin1String(plain))
            return language;
    return std::nullopt;
}

std::optional<QString> LocaleController::codeOf(QStringView localeName)
{
    // A name that cannot be parsed yields an empty language, which matches nothing and gives no
    // code.
    return codeOf(LocaleTag::parse(localeName));
}

QLocale LocaleController::toolkitLocaleOf(const QString& code)
{
    if (code == u"zh-Hans")
        return QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::AnyTerritory);
    if (code == u"zh-Hant")
        return QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::AnyTerritory);
    return QLocale(code);
}

QString LocaleController::languageLabelOf(const QString& code)
{
    for (const auto& option : supportedLocales())
        if (option.code == code)
            return option.label;
    return code;
}

QString LocaleController::labelOf(const LocaleChoice& choice, const AppI18n& table)
{
    // This needs a loaded table, since t() throws without one; the language names come from a
    // fixed list and do not.
    if (choice.followsSystem)
        return table.t(QStringLiteral("common.followSystem"));
    return languageLabelOf(choice.code);
}

QList<LocaleOption> LocaleController::pickerItems(const AppI18n& table)
{
    // The first entry carries the "system" value that setLocale() recognises, so a picked item's
    // code can be passed on as it is.
    QList<LocaleOption> items{{systemCode(), table.t(QStringLiteral("common.followSystem"))}};
    items.append(supportedLocales());
    return items;
}

const Provider<LocaleController> localeProvider{
    QStringLiteral("locale"), [](WindowContainer& c) {
        CredentialStore& store = c.read(credentialStoreProvider);
        auto controller = std::make_unique<LocaleController>(
            c.read(appI18nProvider), [&store] { return store.language(); },
            [&store](std::optional<QString> code) { return store.saveLanguage(code); });
        // Another window chose a language: this one follows. Adopting the
        // choice already in force does nothing, so the windows settle.
        LocaleController* self = controller.get();
        // The controller is the context object, so the connection ends with it and the captured
        // pointer is not used after that.
        QObject::connect(&store, &CredentialStore::changed, self, [self](const QString& key) {
            if (key != u"language")
                return;
            // The value is read again from the store. A removed or unsupported one comes back as
            // none and turns into following the system.
            const auto stored = self->storedLanguage();
            spawn(self->setLocale(stored ? *stored : systemCode()), kLocaleTag.toString());
        });
        return controller;
    }};

} // namespace tessaro
