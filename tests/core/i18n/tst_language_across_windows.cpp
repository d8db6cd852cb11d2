/*
 * Opens two windows in one process, each with its own container and store over one shared
 * preference fixture, and sends a language change across in both directions. The first window
 * picks an explicit code, then the second goes back to the system's language. Each change is a
 * probed task that settle() must finish before the other window is polled.
 */
#include "core/i18n/app_i18n.h"
#include "core/i18n/locale_controller.h"
#include "core/platform/window_container.h"
#include "core/store/credential_store.h"
#include "preference_fixture.h"
#include "task_probe.h"

#include <QTest>

using namespace tessaro;
using namespace tessaro::test;

// Two windows of one process over the one preference store: a language
// chosen in either re-translates the other, and going back to the system's
// language does too.
class TestLanguageAcrossWindows : public QObject {
    Q_OBJECT

    struct Window {
        std::unique_ptr<CredentialStore> store;
        WindowContainer container;
        explicit Window(PreferenceFixture& prefs) : store(prefs.openWindow())
        {
            // The container keeps using this store, so the store is declared first and destroyed
            // last.
            container.overrideInstance(credentialStoreProvider, *store);
        }
        LocaleController& locale() { return container.read(localeProvider); }
        AppI18n& i18n() { return container.read(appI18nProvider); }
    };

private slots:
    void aChoiceReachesTheOtherWindow()
    {
        PreferenceFixture prefs;
        prefs.openBackend();
        Window main(prefs);
        Window child(prefs);
        main.i18n().load(main.locale().code());
        child.i18n().load(child.locale().code());

        TaskProbe<> choose(main.locale().setLocale(QStringLiteral("de")));
        prefs.settle();
        QVERIFY(choose.succeeded());
        // The other window learns of the write later, hence the bounded wait.
        QVERIFY(QTest::qWaitFor([&] { return child.locale().code() == u"de"; }, 2000));
        QVERIFY(!child.locale().followsSystem());
        QCOMPARE(child.i18n().code(), QStringLiteral("de"));

        TaskProbe<> back(child.locale().setLocale(QStringLiteral("system")));
        prefs.settle();
        QVERIFY(back.succeeded());
        QVERIFY(QTest::qWaitFor([&] { return main.locale().followsSystem(); }, 2000));
        QCOMPARE(main.i18n().code(), main.locale().systemLocaleCode());
        // Following the system is stored as no entry at all, not as the word "system".
        QVERIFY(!prefs.fileObject().contains(u"language"));
    }
};

QTEST_MAIN(TestLanguageAcrossWindows)
#include "tst_language_across_windows.moc"
