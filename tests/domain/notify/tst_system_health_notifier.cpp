/*
 * Checks when the health notifier queries the background-health service and what it shows while a
 * query runs, succeeds or fails. A window container creates the notifier over a fake service, and
 * the tests trigger checks by moving the app to the back and to the front. They then compare the
 * number of checks with the notifier's state, error and hint name.
 */
#include "core/platform/app_foreground.h"
#include "core/platform/background_health.h"
#include "core/platform/window_container.h"
#include "domain/notify/system_health_notifier.h"
#include "gate.h"

#include <QTest>
#include <stdexcept>

using namespace tessaro;

namespace {

// Counts the checks; can hold a check until the test releases it, or fail it.
class FakeBackgroundHealth final : public BackgroundHealth {
public:
    QCoro::Task<bool> isHealthy() override
    {
        // Counted before any wait or failure, so checks includes those that are held or that
        // throw.
        ++checks;
        if (hold)
            co_await gate.wait();
        // hold is read when the check starts, but fail only after the gate, so a held check can
        // still be made to fail.
        if (fail)
            throw std::runtime_error("settings unreadable");
        co_return true;
    }
    QCoro::Task<> fix(const QString& hint) override
    {
        fixed << hint;
        co_return;
    }

    int checks = 0;
    bool hold = false;
    bool fail = false;
    test::Gate gate;
    QStringList fixed;
};

// The notifier as the window makes it, over a fake background-health service.
struct Fixture {
    // Declared before the container so that it is destroyed after it, because the container's
    // notifier works with this object.
    FakeBackgroundHealth health;
    WindowContainer container;
    AppForeground* foreground = nullptr;
    SystemHealthNotifier* notifier = nullptr;

    Fixture()
    {
        // The override must come before the notifier is read, or the notifier would be made with
        // the regular service. Reading it already runs one check, so each test starts with checks
        // at 1.
        container.overrideInstance<BackgroundHealth>(backgroundHealthProvider, health);
        foreground = &container.read(appForegroundProvider);
        notifier = &container.read(systemHealthProvider);
    }
    // One return to the front, which is worth one check: going to the back triggers none, and a
    // repeated update(true) would be no change.
    void toTheBackAndFront()
    {
        foreground->update(false);
        foreground->update(true);
    }
};

} // namespace

class TestSystemHealthNotifier : public QObject {
    Q_OBJECT

private slots:
    void checksWhenMadeAndEachTimeTheAppComesToTheFront()
    {
        Fixture f;
        QCOMPARE(f.health.checks, 1);
        QCOMPARE(f.notifier->state(), std::optional(SystemHealth::healthy()));

        f.foreground->update(false);
        QCOMPARE(f.health.checks, 1);
        f.foreground->update(true);
        f.toTheBackAndFront();
        // One check from creation, one from the single return at the front and one from
        // toTheBackAndFront() make 3.
        QCOMPARE(f.health.checks, 3);
        QCOMPARE(f.notifier->state(), std::optional(SystemHealth{true, SystemHealthHint::none}));
        QCOMPARE(f.notifier->hintName(), QStringLiteral("none"));
        QVERIFY(!f.notifier->refreshing());
        QVERIFY(f.notifier->error().isEmpty());

        // Already in front: no change, no check.
        f.foreground->update(true);
        QCOMPARE(f.health.checks, 3);
    }

    void aRefreshWhileOneRunsIsIgnored()
    {
        Fixture f;
        // Set after the fixture is built, so the first check has already completed and just the
        // next one is held.
        f.health.hold = true;
        f.toTheBackAndFront();
        QVERIFY(f.notifier->refreshing());
        f.toTheBackAndFront();
        // Still 2, the creation check and the held one: the second return to the front started
        // nothing and is not queued either, as the count of 3 at the end shows.
        QCOMPARE(f.health.checks, 2);

        f.health.gate.release();
        QVERIFY(!f.notifier->refreshing());
        QCOMPARE(f.notifier->state(), std::optional(SystemHealth::healthy()));

        // Once it has ended, the next return to the front checks again.
        f.health.hold = false;
        f.toTheBackAndFront();
        QCOMPARE(f.health.checks, 3);
    }

    void aFailedCheckIsTheErrorStateWithoutAHint()
    {
        Fixture f;
        f.health.fail = true;
        f.toTheBackAndFront();
        // A failure clears the earlier healthy state rather than keeping it beside the error. The
        // error text is the exception's message, and the hint name falls back to "none" when there
        // is no state.
        QVERIFY(!f.notifier->state());
        QCOMPARE(f.notifier->error(), QStringLiteral("settings unreadable"));
        QCOMPARE(f.notifier->hintName(), QStringLiteral("none"));
        QVERIFY(!f.notifier->refreshing());

        // The next successful check restores the state and clears the error, so a failure does not
        // block later checks.
        f.health.fail = false;
        f.toTheBackAndFront();
        QCOMPARE(f.notifier->state(), std::optional(SystemHealth::healthy()));
        QVERIFY(f.notifier->error().isEmpty());
    }

    void fixHintHandsTheCurrentHintToTheService()
    {
        Fixture f;
        f.notifier->fixHint();
        // The service receives the hint as its name, and a healthy state has the hint "none",
        // which is passed on too.
        QCOMPARE(f.health.fixed, QStringList{"none"});
    }
};

QTEST_GUILESS_MAIN(TestSystemHealthNotifier)
#include "tst_system_health_notifier.moc"
