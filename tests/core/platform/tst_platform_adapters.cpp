/*
 * Checks the platform adapters as a desktop build provides them, read from a WindowContainer that
 * has no window. One test asks the adapters in turn and expects finished answers, and the others
 * follow the foreground state from its default through its change signal.
 */
#include "core/platform/app_foreground.h"
#include "core/platform/app_uninstaller.h"
#include "core/platform/background_health.h"
#include "core/platform/call_keep_alive.h"
#include "core/platform/call_pip.h"
#include "core/platform/call_window.h"
#include "core/platform/window_container.h"
#include "task_probe.h"

#include <QSignalSpy>
#include <QTest>

using namespace tessaro;
using tessaro::test::TaskProbe;

class TestPlatformAdapters : public QObject {
    Q_OBJECT

private slots:
    // The desktop answers of the mobile-only adapters: at once, never failing.
    void theDesktopAdaptersAnswerAtOnce()
    {
        WindowContainer c;
        // Reading a provider twice has to give the same object, so the addresses are compared and
        // not the values.
        QVERIFY(&c.read(appUninstallerProvider) == &c.read(appUninstallerProvider));

        BackgroundHealth& health = c.read(backgroundHealthProvider);
        // The probe is read without turning the event loop, so succeeded() holds only if the task
        // ended during the call itself.
        TaskProbe<bool> healthy(health.isHealthy());
        QVERIFY(healthy.succeeded() && healthy.value());
        QVERIFY(TaskProbe<>(health.fix(QStringLiteral("none"))).succeeded());

        CallKeepAlive& keepAlive = c.read(callKeepAliveProvider);
        TaskProbe<bool> enabled(keepAlive.isEnabled());
        QVERIFY(enabled.succeeded() && enabled.value());
        QVERIFY(TaskProbe<>(keepAlive.start(true)).succeeded());
        QVERIFY(TaskProbe<>(keepAlive.stop()).succeeded());

        CallPip& pip = c.read(callPipProvider);
        TaskProbe<bool> inPip(pip.isInPip());
        QVERIFY(inPip.succeeded() && !inPip.value());
        QVERIFY(TaskProbe<>(pip.leave()).succeeded());

        CallWindow& callWindow = c.read(callWindowProvider);
        QVERIFY(TaskProbe<>(callWindow.show(QStringLiteral("Peer"), true)).succeeded());
        QVERIFY(TaskProbe<>(callWindow.dismiss()).succeeded());
    }

    void foregroundChangesOnlyOnADifferentState()
    {
        WindowContainer c;
        AppForeground& foreground = c.read(appForegroundProvider);
        // A container without a window has no application state: unknown counts as in front.
        QVERIFY(foreground.state());
        QSignalSpy changed(&foreground, &AppForeground::stateChanged);

        // The state already counts as in front, so this changes nothing and must stay silent.
        foreground.update(true);
        QCOMPARE(changed.size(), 0);
        foreground.update(false);
        // The repeated false is swallowed: four updates give two signals, first false and then
        // true.
        foreground.update(false);
        foreground.update(true);
        QCOMPARE(changed.size(), 2);
        QCOMPARE(changed.at(0).at(0).toBool(), false);
        QCOMPARE(changed.at(1).at(0).toBool(), true);
        QVERIFY(foreground.state());
    }

    // Without a GUI application there is no state to ask: in front.
    void anUnknownApplicationStateIsInFront() { QVERIFY(AppForeground::applicationInFront()); }
};

// Creates only a core application; the test of the unknown application state depends on there
// being no GUI application.
QTEST_GUILESS_MAIN(TestPlatformAdapters)
#include "tst_platform_adapters.moc"
