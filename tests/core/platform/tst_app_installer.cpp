/*
 * Checks the system installer: how it reports download progress, where it saves a package, and
 * which requests it passes on to the system opener. Harness replaces the opener with a function
 * that records URLs, so a test can tell that nothing was opened by finding the list empty.
 * Downloads run against a local fake server and are awaited through TaskProbe, while the install
 * and open calls are checked without waiting.
 */
#include "core/net/file_downloader.h"
#include "core/platform/app_installer.h"
#include "core/platform/app_settings.h"
#include "core/platform/url_launcher.h"
#include "fake_messaging_server.h"
#include "fake_scheduler.h"
#include "log_capture.h"
#include "task_probe.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tessaro;
using tessaro::test::FakeClock;
using tessaro::test::FakeMessagingServer;
using tessaro::test::FakeReply;
using tessaro::test::FakeScheduler;
using tessaro::test::LogCapture;
using tessaro::test::TaskProbe;

namespace {

// Members are built in this order and destroyed in reverse: the folder, scheduler and launcher
// exist before the installer that is given them, and the list exists before the launcher that
// fills it. The launcher captures this, so a harness must stay where it was created.
class Harness {
public:
    QTemporaryDir dir;
    FakeClock clock;
    FakeScheduler scheduler{clock};
    FakeMessagingServer server;
    QList<QUrl> opened;
    UrlLauncher launcher{[this](const QUrl& url) {
        opened.append(url);
        // Reports success, so a false answer from openUrl has to come from the installer itself.
        return true;
    }};
    SystemAppInstaller installer{dir.path() + QStringLiteral("/tmp"), scheduler, launcher};
};

} // namespace

class TestAppInstaller : public QObject {
    Q_OBJECT

private slots:
    // The share is received divided by total, capped at 1: 150 of 100 gives 1.0, not 1.5. A total
    // of 0 or -1 gives no share at all, which also avoids dividing by zero.
    void progressIsAShareOrNothing_data()
    {
        QTest::addColumn<qint64>("received");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<double>("share"); // negative = nothing

        QTest::newRow("unknown total (-1)") << qint64(10) << qint64(-1) << -1.0;
        QTest::newRow("zero total") << qint64(10) << qint64(0) << -1.0;
        QTest::newRow("half") << qint64(50) << qint64(100) << 0.5;
        QTest::newRow("none yet") << qint64(0) << qint64(100) << 0.0;
        QTest::newRow("more than announced") << qint64(150) << qint64(100) << 1.0;
        QTest::newRow("all of a one-byte file") << qint64(1) << qint64(1) << 1.0;
    }
    void progressIsAShareOrNothing()
    {
        QFETCH(qint64, received);
        QFETCH(qint64, total);
        QFETCH(double, share);

        const std::optional<double> progress = SystemAppInstaller::progressOf(received, total);
        // Zero is a real share here: 0 of 100 must give 0.0, which is not the same as nothing.
        QCOMPARE(progress.has_value(), share >= 0);
        if (progress)
            QCOMPARE(*progress, share);
    }

    void downloadSavesThePackageInTheTempFolder()
    {
        Harness h;
        QVERIFY(h.server.start());
        const QByteArray body(300'000, 'k');
        h.server.setReply(QStringLiteral("/pkg"),
                          FakeReply::raw(200, body, "application/octet-stream"));

        QList<std::optional<double>> shares;
        // The requested name tries to climb out of the folder. It has to end up as __x.apk inside
        // tmp, which the test itself does not create.
        TaskProbe<QString> probe(h.installer.download(
            h.server.url(QStringLiteral("/pkg")).toString(), {}, QStringLiteral("../x.apk"),
            [&shares](std::optional<double> share) { shares.append(share); }));
        QTRY_VERIFY(probe.done());
        QVERIFY2(probe.succeeded(), qPrintable(probe.errorText()));

        const QString expected = h.dir.path() + QStringLiteral("/tmp/__x.apk");
        QCOMPARE(probe.value(), expected);
        QFile file(expected);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), body);
        // Hidden files are listed too, so a leftover partial download would show up beside the
        // finished package.
        QCOMPARE(QDir(h.dir.path() + QStringLiteral("/tmp")).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("__x.apk")});
        QVERIFY(!shares.isEmpty());
        // Progress has to end on a full share; how many steps come before it is left open.
        QCOMPARE(shares.last(), std::optional(1.0));
        QVERIFY(h.opened.isEmpty());
    }

    void aCancelledDownloadReachesTheCallerAndLeavesNoFile()
    {
        Harness h;
        QVERIFY(h.server.start());
        h.server.setReply(
            QStringLiteral("/pkg"),
            FakeReply::raw(200, "pkg", "application/octet-stream").heldUntilReleased());

        CancelToken token;
        TaskProbe<QString> probe(h.installer.download(
            h.server.url(QStringLiteral("/pkg")).toString(), token, QString(), {}));
        // Cancelling waits until the request has reached the server, whose reply is held back, so
        // the cancellation hits a download in flight and not one that has yet to start.
        QVERIFY(h.server.waitForRequests(1));
        token.cancel();
        QTRY_VERIFY(probe.done());
        // The cancellation has to arrive as its own exception type, so a caller can tell it from a
        // failed download.
        QVERIFY(probe.failedWith<DownloadCancelled>());
        QVERIFY(QDir(h.dir.path() + QStringLiteral("/tmp")).isEmpty());
        h.server.releaseHeld();
    }

    // A downloaded package is never opened here: the answer is false, one
    // line says why, and nothing reaches the system opener.
    void installPackageNeverOpensThePackage()
    {
        Harness h;
        // The package really exists, so the false answer cannot be put down to a missing file.
        const QString package = h.dir.path() + QStringLiteral("/update.apk");
        QFile file(package);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("PK");
        file.close();

        LogCapture log;
        TaskProbe<bool> probe(h.installer.installPackage(package));
        QVERIFY(probe.succeeded());
        QVERIFY(!probe.value());
        const QStringList lines = log.linesContaining(QStringLiteral("[更新]"));
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(QStringLiteral("[更新] 安装器没拉起来：")),
                 qPrintable(lines.first()));
        QVERIFY(h.opened.isEmpty());
    }

    // Rows that expect false also expect the opener to stay untouched.
    void openUrlOpensOnlyWebAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << "https://downloads.example/tessaro" << true;
        QTest::newRow("file") << "file:///tmp/update.apk" << false;
        // The bracket of the IPv6 host is not closed, so QUrl cannot parse the address even though
        // its scheme is a web one.
        QTest::newRow("does not parse") << "http://[::1" << false;
    }
    void openUrlOpensOnlyWebAddresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, opens);
        Harness h;
        TaskProbe<bool> probe(h.installer.openUrl(address));
        QVERIFY(probe.succeeded());
        QCOMPARE(probe.value(), opens);
        QCOMPARE(h.opened.size(), opens ? 1 : 0);
    }

    void openAppSettingsAnswersFalseAtOnce()
    {
        // A free function that needs no harness; its answer is checked without waiting.
        TaskProbe<bool> probe(openAppSettings());
        QVERIFY(probe.succeeded());
        QVERIFY(!probe.value());
    }
};

QTEST_GUILESS_MAIN(TestAppInstaller)
#include "tst_app_installer.moc"
