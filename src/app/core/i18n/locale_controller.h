#pragma once

#include "core/platform/provider.h"

#include "core/i18n/locale_choice.h"
#include "core/i18n/locale_option.h"
#include "core/i18n/locale_tag.h"

#include <QCoroTask>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tessaro {

class AppI18n;

// The window's language choice: one of the shipped languages chosen
// explicitly (stored under "language"), or following the system's preferred
// languages. Every change loads the new table into the window's AppI18n
// before the choice changes, so whatever rebuilds on choiceChanged already
// reads the new texts.
class LocaleController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString code READ code NOTIFY choiceChanged)
    Q_PROPERTY(bool followsSystem READ followsSystem NOTIFY choiceChanged)

public:
    // The stored "language" value, if any.
    using ReadLanguage = std::function<std::optional<QString>()>;
    // Stores "language"; none removes it. Completes when the store took it.
    using WriteLanguage = std::function<QCoro::Task<>(std::optional<QString>)>;
    // The system's preferred locale names, most preferred first. May throw.
    using PreferredLocales = std::function<QStringList()>;

    // i18n must outlive the controller. The initial choice is the stored
    // language when it is a shipped one, else the system's language.
    LocaleController(AppI18n& i18n, ReadLanguage readLanguage, WriteLanguage writeLanguage,
                     PreferredLocales preferredLocales = &systemPreferredLocales,
                     QObject* parent = nullptr);

    [[nodiscard]] const LocaleChoice& choice() const { return choice_; }
    [[nodiscard]] QString code() const { return choice_.code; }
    [[nodiscard]] bool followsSystem() const { return choice_.followsSystem; }

    // The stored "language" when it is one of the shipped codes; any other
    // stored value counts as absent.
    [[nodiscard]] std::optional<QString> storedLanguage() const;

    // The language of this controller's system preference list.
    [[nodiscard]] QString systemLocaleCode() const;

    // "system" follows the system. Choosing the explicit language already in
    // force does nothing. Otherwise: load the table, store "language", set the
    // choice. A failure reaches the caller and leaves the choice as it was.
    QCoro::Task<> setLocale(QString code);
    // From an explicit choice to following the system; "language" is removed.
    QCoro::Task<> setSystem();
    // While following the system, picks up a change of the system's language.
    QCoro::Task<> syncWithSystem();

    // The first preferred locale that maps to a shipped language, else "en".
    // A source that fails is logged and counts as an empty list.
    [[nodiscard]] static QString systemLocaleCode(const PreferredLocales& source);
    // The device's preferred locale names (QLocale::system().uiLanguages()).
    [[nodiscard]] static QStringList systemPreferredLocales();

    // The shipped language of a locale, or none.
    [[nodiscard]] static std::optional<QString> codeOf(const LocaleTag& locale);
    [[nodiscard]] static std::optional<QString> codeOf(QStringView localeName);

    // The toolkit locale for a language code: Chinese with its script for
    // "zh-Hans" and "zh-Hant", else the locale of that language.
    [[nodiscard]] static QLocale toolkitLocaleOf(const QString& code);

    // The own-language name of a code; an unknown code gives itself.
    [[nodiscard]] static QString languageLabelOf(const QString& code);
    // "common.followSystem" in table when the choice follows the system, else
    // the name of its language.
    [[nodiscard]] static QString labelOf(const LocaleChoice& choice, const AppI18n& table);
    // "system" first, then the shipped languages in picker order.
    [[nodiscard]] static QList<LocaleOption> pickerItems(const AppI18n& table);

signals:
    void choiceChanged(const tessaro::LocaleChoice& choice);

private:
    void setChoice(LocaleChoice choice);

    AppI18n& i18n_;
    ReadLanguage readLanguage_;
    WriteLanguage writeLanguage_;
    PreferredLocales preferredLocales_;
    LocaleChoice choice_;
};

// The window's language choice over its AppI18n and CredentialStore.
extern const Provider<LocaleController> localeProvider;

} // namespace tessaro
