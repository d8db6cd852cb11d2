/*
 * Builds windows that run on a fake clock and turns the event loop by hand, so a test decides when
 * timers fire and deliveries arrive. The harness gives the hub its preference source and a
 * per-window setup in its constructor, before a window can be created; that setup swaps clock and
 * scheduler in the new window's container. The free functions turn real events until a condition
 * holds, a turn limit is reached or a turn finds nothing to do.
 */
#include "window_harness.h"

#include "core/platform/desktop_feature_flags.h"
#include "core/platform/time_providers.h"
#include "core/platform/window_container.h"
#include "core/platform/window_context.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDebug>
#include <QQuickWindow>
#include <QTimer>

namespace tessaro::test {
namespace {

void noPlugins(const TessaroHost*, TessaroPluginRegistry*) {}

const TessaroHost kTestHost{TESSARO_HOST_API_VERSION, 900, 600, &noPlugins};

} // namespace

void markUnderTests(WindowContainer& container)
{
    container.overrideValue(runsUnderTestsProvider, true);
}

bool runEventsUntil(const std::function<bool()>& done, int maxTurns)
{
    for (int turn = 0; turn < maxTurns; ++turn) {
        if (done())
            return true;
        QCoreApplication::processEvents();
        // processEvents() alone does not deliver deferred deletes when no event loop is running,
        // so objects given to deleteLater() would pile up over the turns.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return done();
}

bool runTurnFoundQuiet()
{
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    const bool busy = dispatcher->processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (busy)
        return false;
    // The timer bounds the blocking wait below to about a millisecond. If the timer is what ended
    // the wait, the turn was quiet; if another event came first, woken is still false.
    bool woken = false;
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    QObject::connect(&wake, &QTimer::timeout, [&woken] { woken = true; });
    wake.start(1);
    dispatcher->processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return woken;
}

WindowHarness::WindowHarness() : hub_(std::make_unique<WindowHub>(&kTestHost))
{
    hub_->setPreferenceSource(paths_, secrets_, &scheduler_);
    hub_->setWindowSetup([this](WindowContext& window) {
        markUnderTests(window.container());
        window.container().overrideInstance<Clock>(clockProvider, clock_);
        window.container().overrideInstance<Scheduler>(schedulerProvider, scheduler_);
        if (extraSetup_)
            extraSetup_(window);
    });
}

WindowHarness::~WindowHarness()
{
    // Windows first: their objects may still hold timers of the fake scheduler.
    hub_.reset();
}

void WindowHarness::advance(qint64 ms)
{
    scheduler_.advance(ms);
    QCoreApplication::processEvents();
}

bool waitForMainWindowStart(WindowContext* main, int maxTurns)
{
    // A null main gives false at once, without a turn of the loop.
    return main && runEventsUntil(
                       [main] {
                           const QQuickWindow* window = main->window();
                           return window && (window->property("started").toBool() ||
                                             window->objectName() == u"startupErrorScreen");
                       },
                       maxTurns);
}

WindowContext* openBareWindow(WindowHarness& harness, bool main)
{
    WindowContext* window = harness.hub().createWindow(
        main ? QStringList{}
             : QStringList{QStringLiteral("multi_window"), QStringLiteral("1"),
                           QStringLiteral("tessaro://news")});
    const QString error = window->loadRoot(QStringLiteral("tests/BareWindow.qml"));
    if (!error.isEmpty())
        qWarning() << error;
    return window;
}

} // namespace tessaro::test
