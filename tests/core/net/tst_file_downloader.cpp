/*
 * Checks that a file download ends either with the complete file under its final name or with the
 * target folder unchanged. Each test has its own Harness with a local fake server, a temporary
 * folder and a downloader on a fake scheduler, so idle time passes only when advance() is called.
 * A TaskProbe takes the task from download(), QTRY_VERIFY runs the event loop until it is done,
 * and then the outcome, the target's bytes and the folder listing are compared. Replies are set
 * before the download starts.
 */
#include "core/net/file_downloader.h"
#include "fake_messaging_server.h"
#include "fake_scheduler.h"
#include "task_probe.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tessaro;
using tessaro::test::FakeClock;
using tessaro::test::FakeMessagingServer;
using tessaro::test::FakeReply;
using tessaro::test::FakeScheduler;
using tessaro::test::TaskProbe;

// Lets a FakeReply be stored in a QVariant, which the reply column and QFETCH below depend on.
Q_DECLARE_METATYPE(tessaro::test::FakeReply)

namespace {

// Enough bytes that the network delivers them in several pieces.
QByteArray payload()
{
    QByteArray bytes;
    // The letters repeat every 26 bytes, so byte 26 is 'a' again and a lost or swapped piece is
    // likely to show in the comparison.
    for (int i = 0; i < 200'000; ++i)
        bytes.append(char('a' + i % 26));
    return bytes;
}

FakeReply bytesReply(const QByteArray& body)
{
    return FakeReply::raw(200, body, "application/octet-stream");
}

// Members are built in this order and destroyed in reverse: the scheduler needs the clock and the
// downloader needs the scheduler, so neither may be moved above what it takes.
class Harness {
public:
    FakeClock clock;
    FakeScheduler scheduler{clock};
    FakeMessagingServer server;
    QTemporaryDir dir;
    FileDownloader downloader{scheduler};

    // The sub folder does not exist at first. A download that succeeds without the test making it
    // shows that the downloader creates it.
    [[nodiscard]] QString target() const { return dir.path() + QStringLiteral("/sub/file.bin"); }

    // Every file left in the target's folder, the final one included.
    [[nodiscard]] QStringList leftovers() const
    {
        // Hidden files are listed too, so a temporary file with a leading dot would be noticed. A
        // folder that doesn't exist gives an empty list.
        return QDir(dir.path() + QStringLiteral("/sub")).entryList(QDir::Files | QDir::Hidden);
    }

    [[nodiscard]] QByteArray targetBytes() const
    {
        // A file that can't be opened reads as empty, which still fails the tests because they
        // compare with non-empty contents.
        QFile file(target());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

} // namespace

class TestFileDownloader : public QObject {
    Q_OBJECT

private slots:
    void aCompleteDownloadLandsUnderTheFinalNameOnly()
    {
        Harness h;
        QVERIFY(h.server.start());
        const QByteArray body = payload();
        h.server.setReply(QStringLiteral("/files/a.bin"), bytesReply(body));

        // Declared before the probe because the callback writes to it by reference and it must
        // outlive the task.
        QList<std::pair<qint64, qint64>> progress;
        TaskProbe<> probe(h.downloader.download(h.server.url(QStringLiteral("/files/a.bin")),
                                                h.target(), {},
                                                [&progress](qint64 received, qint64 total) {
                                                    progress.append({received, total});
                                                }));
        QTRY_VERIFY(probe.done());
        QVERIFY2(probe.succeeded(), qPrintable(probe.errorText()));

        QCOMPARE(h.targetBytes(), body);
        QCOMPARE(h.leftovers(), QStringList{QStringLiteral("file.bin")});
        QVERIFY(!progress.isEmpty());
        // The last report has to cover the whole body, here (200000, 200000).
        QCOMPARE(progress.last(), std::make_pair(qint64(body.size()), qint64(body.size())));
        // Progress may repeat a value but must not go back.
        for (qsizetype i = 1; i < progress.size(); ++i)
            QVERIFY(progress.at(i).first >= progress.at(i - 1).first);

        QCOMPARE(h.server.requests().size(), 1);
        const auto& request = h.server.requests().first();
        QCOMPARE(request.method, QByteArrayLiteral("GET"));
        // None of the headers that would identify a session may go to a file server. The header's
        // name doubles as the failure message.
        for (const char* header : {"Authorization", "clientId", "cid", "Cookie"})
            QVERIFY2(!request.hasHeader(header), header);
    }

    // A download that does not finish leaves the folder as it was: an older
    // complete file under the final name stays, and no temporary file remains.
    void aFailedDownloadLeavesNothingBehind_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("error"); // a prefix of the failure's text

        QTest::newRow("reset in the middle of the body")
            << bytesReply(payload()).resetAfter() << QString();
        // The limit counts the bytes of the head as well, so adding 10 to its size lets ten bytes
        // of the body through before the reset.
        QTest::newRow("reset after a few bytes of the body")
            << bytesReply(payload()).resetAfter(bytesReply(payload()).head().size() + 10)
            << QString();
        QTest::newRow("closed before any answer") << FakeReply::closeAtOnce() << QString();
        QTest::newRow("not found") << FakeReply::raw(404, "gone") << QStringLiteral("HTTP 404");
        // The error body is as large as a real file, yet none of it may replace what is stored
        // under the final name.
        QTest::newRow("server error with a body")
            << FakeReply::raw(500, payload()) << QStringLiteral("HTTP 500");
    }
    void aFailedDownloadLeavesNothingBehind()
    {
        QFETCH(FakeReply, reply);
        QFETCH(QString, error);

        Harness h;
        QVERIFY(h.server.start());
        // QFile does not create folders, so the parent must exist before the old file can be
        // written.
        QVERIFY(QDir().mkpath(h.dir.path() + QStringLiteral("/sub")));
        {
            // The inner scope closes the file, which flushes it to disk before the download
            // begins.
            QFile old(h.target());
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old and complete");
        }
        h.server.setReply(QStringLiteral("/f"), reply);

        TaskProbe<> probe(h.downloader.download(h.server.url(QStringLiteral("/f")), h.target()));
        QTRY_VERIFY(probe.done());
        QVERIFY(probe.failedWith<DownloadError>());
        // A broken transfer must stay distinguishable from one the caller cancelled.
        QVERIFY(!probe.failedWith<DownloadCancelled>());
        QVERIFY2(probe.errorText().startsWith(error), qPrintable(probe.errorText()));
        QCOMPARE(h.targetBytes(), QByteArrayLiteral("old and complete"));
        QCOMPARE(h.leftovers(), QStringList{QStringLiteral("file.bin")});
    }

    void cancellingStopsTheDownloadAndLeavesNoFile()
    {
        Harness h;
        QVERIFY(h.server.start());
        // Holding the reply keeps the download unfinished until the token is cancelled.
        h.server.setReply(QStringLiteral("/slow"), bytesReply(payload()).heldUntilReleased());

        CancelToken token;
        TaskProbe<> probe(
            h.downloader.download(h.server.url(QStringLiteral("/slow")), h.target(), token));
        // Without this wait the token could be cancelled before the request has reached the
        // server, which would no longer test a running download.
        QVERIFY(h.server.waitForRequests(1));
        QVERIFY(!probe.done());
        token.cancel();
        QTRY_VERIFY(probe.done());
        QVERIFY(probe.failedWith<DownloadCancelled>());
        QVERIFY(h.leftovers().isEmpty());
        h.server.releaseHeld();
    }

    void aTokenCancelledBeforehandSendsNothing()
    {
        Harness h;
        QVERIFY(h.server.start());
        CancelToken token;
        token.cancel();
        TaskProbe<> probe(
            h.downloader.download(h.server.url(QStringLiteral("/f")), h.target(), token));
        QTRY_VERIFY(probe.done());
        QVERIFY(probe.failedWith<DownloadCancelled>());
        // Gives a request sent by mistake the chance to reach the server before the list is
        // checked.
        QCoreApplication::processEvents();
        QVERIFY(h.server.requests().isEmpty());
        QVERIFY(h.leftovers().isEmpty());
    }

    void aSilentServerTimesOutOnTheScheduler()
    {
        Harness h;
        QVERIFY(h.server.start());
        h.server.setReply(QStringLiteral("/silent"), bytesReply("x").heldUntilReleased());

        TaskProbe<> probe(
            h.downloader.download(h.server.url(QStringLiteral("/silent")), h.target()));
        QVERIFY(h.server.waitForRequests(1));
        QCoreApplication::processEvents();
        // Stops one millisecond short of the limit, where the download must still be running. The
        // further step of 1 reaches the limit exactly and must end it.
        h.scheduler.advance(FileDownloader::kIdleTimeoutMs - 1);
        QCoreApplication::processEvents();
        QVERIFY(!probe.done());
        h.scheduler.advance(1);
        QTRY_VERIFY(probe.done());
        QVERIFY(probe.failedWith<DownloadError>());
        QCOMPARE(probe.errorText(), QStringLiteral("下载超时"));
        QVERIFY(h.leftovers().isEmpty());
        h.server.releaseHeld();
    }

    void onlyWebAddressesAreFetched_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd");
        QTest::newRow("ftp") << QStringLiteral("ftp://127.0.0.1/x");
        QTest::newRow("no host") << QStringLiteral("http:///x");
        QTest::newRow("relative") << QStringLiteral("files/a.bin");
    }
    void onlyWebAddressesAreFetched()
    {
        QFETCH(QString, address);
        // The server is not started, since no row points to it.
        Harness h;
        TaskProbe<> probe(h.downloader.download(QUrl(address), h.target()));
        QTRY_VERIFY(probe.done());
        QVERIFY(probe.failedWith<DownloadError>());
        QVERIFY(h.leftovers().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestFileDownloader)
#include "tst_file_downloader.moc"
