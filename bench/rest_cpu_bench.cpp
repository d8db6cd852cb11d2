// The process's CPU while the real main window (1200 x 800, offscreen,
// software renderer) rests on each of its main screens: every screen of
// RestScreens (tests/support) is brought to rest, then the event loop runs
// for five seconds of the machine's time with the window's fake time
// following it, and the CPU the process used in them is printed as a share
// of one core. Beside it, in the same run, the floor: a bare window showing
// one still item, measured the same way.

#include "offscreen_home.h"
#include "qml_harness.h"
#include "rest_screens.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>

using namespace tessaro;
using namespace tessaro::test;

namespace {

constexpr int kWidth = 1200;
constexpr int kRestMs = 5000;

double cpuSeconds()
{
    rusage used{};
    getrusage(RUSAGE_SELF, &used);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(used.ru_utime) + seconds(used.ru_stime);
}

// Runs the event loop for ms of the machine's time, the scheduler (when
// given) following it; the CPU used meanwhile, in percent of one core.
double cpuAtRest(FakeScheduler* scheduler, int ms)
{
    QElapsedTimer wall;
    wall.start();
    qint64 moved = 0;
    QTimer follow;
    follow.setInterval(10);
    QObject::connect(&follow, &QTimer::timeout, [&] {
        const qint64 now = wall.elapsed();
        if (scheduler)
            scheduler->advance(now - moved);
        moved = now;
    });
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    const double before = cpuSeconds();
    follow.start();
    loop.exec();
    return 100.0 * (cpuSeconds() - before) / (double(wall.elapsed()) / 1000.0);
}

double bareWindow()
{
    QQuickWindow window;
    window.resize(kWidth, 800);
    auto* still = new QQuickItem(window.contentItem());
    still->setSize(QSizeF(kWidth, 800));
    window.show();
    waitForFirstFrame(&window);
    return cpuAtRest(nullptr, kRestMs);
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir xdg;
    useOffscreenHome(xdg);
    QApplication app(argc, argv);

    std::printf("CPU of the process over %d s at rest, %% of one core (%d x 800, offscreen)\n",
                kRestMs / 1000, kWidth);
    std::printf("%-16s %6.1f %%  (floor)\n", "bare window", bareWindow());
    bool ok = true;
    for (const QString& screen : RestScreens::kScreens) {
        RestScreens rig;
        if (!rig.start(kWidth) || !rig.show(screen)) {
            std::fprintf(stderr, "%s: the screen did not show\n", qPrintable(screen));
            ok = false;
            continue;
        }
        rig.bringToRest();
        std::printf("%-16s %6.1f %%\n", qPrintable(screen),
                    cpuAtRest(&rig.harness.scheduler(), kRestMs));
        std::fflush(stdout);
    }
    return ok ? 0 : 1;
}
