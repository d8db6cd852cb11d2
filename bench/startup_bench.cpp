// Time from process start to the main window's first frame (offscreen),
// median of several runs, beside the floor: a bare QQuickView showing an empty
// item, started and measured the same way in the same run.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr char kFloorFlag[] = "--floor";
// Both programs print this line once their first frame is out.
constexpr char kAppMarker[] = "首帧已出";
constexpr char kFloorMarker[] = "floor-first-frame";

int runFloor(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QQuickView view;
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setContent(QUrl(), nullptr, new QQuickItem);
    view.resize(1200, 800);
    QObject::connect(&view, &QQuickWindow::frameSwapped, &app, [&] {
        std::fprintf(stderr, "%s\n", kFloorMarker);
        std::fflush(stderr);
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
    }, Qt::SingleShotConnection);
    view.show();
    return app.exec();
}

// Milliseconds from spawning the program until it prints the marker.
double timeToMarker(const QString& program, const QStringList& args, const QByteArray& marker,
                    const QProcessEnvironment& env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    QByteArray output;
    QElapsedTimer timer;
    timer.start();
    process.start(program, args);
    double elapsed = -1;
    while (process.state() != QProcess::NotRunning || process.bytesAvailable() > 0) {
        process.waitForReadyRead(50);
        output += process.readAll();
        if (elapsed < 0 && output.contains(marker))
            elapsed = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        if (elapsed >= 0 && process.state() == QProcess::NotRunning)
            break;
        if (timer.elapsed() > 60'000) {
            process.kill();
            break;
        }
    }
    process.waitForFinished(10'000);
    if (elapsed < 0)
        std::fprintf(stderr, "%s never showed a frame:\n%s\n", qPrintable(program), output.constData());
    return elapsed;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], kFloorFlag) == 0)
        return runFloor(argc, argv);

    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 7;
    const QString dir = QCoreApplication::applicationDirPath();
    const QString host = dir + QStringLiteral("/../bin/Tessaro");

    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    env.insert(QStringLiteral("TESSARO_CLOSE_AFTER_FIRST_FRAME"), QStringLiteral("1"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));

    std::vector<double> appTimes, floorTimes;
    for (int i = 0; i < runs; ++i) {
        // Interleaved, so drift in the machine's load hits both alike.
        floorTimes.push_back(timeToMarker(QCoreApplication::applicationFilePath(),
                                          {QString::fromLatin1(kFloorFlag)}, kFloorMarker, env));
        appTimes.push_back(timeToMarker(host, {}, QByteArray(kAppMarker), env));
    }
    std::printf("start-up to first frame, median of %d runs (offscreen, software renderer)\n", runs);
    std::printf("  Tessaro main window : %8.1f ms\n", median(appTimes));
    std::printf("  floor: bare QQuickView: %6.1f ms\n", median(floorTimes));
    const double floor = median(floorTimes);
    std::printf("  ratio                 : %8.2f\n", floor > 0 ? median(appTimes) / floor : 0.0);
    // Every benchmark checks its own result: a run without a frame failed.
    const auto failed = [](const std::vector<double>& times) {
        return std::any_of(times.begin(), times.end(), [](double t) { return t < 0; });
    };
    return failed(appTimes) || failed(floorTimes) ? 1 : 0;
}
