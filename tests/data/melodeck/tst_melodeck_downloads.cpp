/*
 * Checks song downloads at two levels: the transfer with its part file, resumed ranges and growing
 * pauses, and the notifier that records finished files in the store and publishes their state.
 * Faults are queued before a download starts and used up one per request. A test then waits for
 * the request or log line that shows how far an attempt has come, and only afterwards advances
 * fake time, because a pause or stall limit must have begun before it can run out. There are four
 * attempts at most, and a failed attempt n is followed by n times 300 ms of waiting, except after
 * a refused range.
 */
#include "data/melodeck/melodeck_downloads.h"
#include "log_capture.h"
#include "melodeck_rig.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;
using Fault = FakeMelodeckService::AudioFault;

namespace {

QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// The values step by 7 and wrap at 251 (0, 7, 14, ... 245, 1), so the pattern repeats only every
// 251 bytes. A resumed file joined a few bytes off, or with a piece repeated, therefore differs
// from the original, which constant bytes would hide.
QByteArray audioBytes()
{
    QByteArray bytes;
    for (int i = 0; i < 300'000; ++i)
        bytes.append(char(i * 7 % 251));
    return bytes;
}

// A file that is missing or cannot be opened reads as empty, so comparing it with the song's bytes
// fails as an ordinary mismatch.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Adds song 42 with served audio and a temporary folder to the music rig. The base is built first,
// so the service is ready when the constructor registers the audio. A notifier is handed the rig's
// store, repository and scheduler, so declare it after the rig; it is then destroyed before them.
struct DownloadRig : MelodeckRig {
    QTemporaryDir docs;
    QByteArray bytes = audioBytes();
    MelodeckSong song;
    LogCapture log;

    DownloadRig()
    {
        song.id = 42;
        song.name = s("Tone");
        // The address comes from the fake service, so the download really goes through the local
        // server and its queued faults.
        song.audioUrl = service.setAudio(42, bytes);
    }

    // Only the path is formed here; the folder does not exist until a download or a test creates
    // it.
    [[nodiscard]] QString folder() const { return docs.path() + s("/melodeck"); }
    // The finished file is named after the song's id. While it is incomplete, the bytes lie beside
    // it under the same name with ".part" added.
    [[nodiscard]] QString finalPath() const { return folder() + s("/42.mp3"); }
    [[nodiscard]] MelodeckDownloadOptions options() const { return {folder()}; }
    // Each attempt sends one request to this path, so the length of the list is the number of
    // attempts so far.
    [[nodiscard]] QList<RecordedRequest> audioRequests() const
    {
        return server.requestsTo(s("/media/audio/42.mp3"));
    }
    // Waits in real time with the event loop running and returns false when the wait runs out, so
    // callers must check the result. Fake time stands still meanwhile, which keeps a pause from
    // ending unnoticed.
    bool waitForLog(const QString& text, int count = 1)
    {
        return QTest::qWaitFor([&] { return log.linesContaining(text).size() >= count; });
    }
    // Asks for at least this many, since an attempt is known to be under way once its request has
    // reached the server.
    bool waitForAudioRequests(int count)
    {
        return QTest::qWaitFor([&] { return audioRequests().size() >= count; });
    }
};

} // namespace

class TestMelodeckDownloads : public QObject {
    Q_OBJECT

private slots:
    // The first transfer breaks off midway; the second asks for the remainder and completes the
    // same file.
    void aCutDownloadResumesFromThePartFile()
    {
        DownloadRig rig;
        rig.service.queueAudioFaults({Fault::cutHalf});
        QList<double> progress;
        TaskProbe<QString> probe(downloadMelodeckSong(
            rig.song, {}, [&](double f) { progress.append(f); }, rig.options(), rig.netScheduler));
        // The log line marks the end of the first round, so from here until the pause is over the
        // part file no longer grows and its size can be measured.
        QVERIFY(rig.waitForLog(s("[曲匣] 下载中断（第 1 轮）：")));
        const qint64 have = QFileInfo(rig.finalPath() + s(".part")).size();
        QVERIFY(have > 0 && have < rig.bytes.size());
        // The first pause is 300 ms: one millisecond short of it there must still be a single
        // request.
        rig.netScheduler.advance(299);
        QCOMPARE(rig.audioRequests().size(), 1);
        rig.netScheduler.advance(1);
        QVERIFY(rig.settle(probe));
        QVERIFY2(probe.succeeded(), qPrintable(probe.errorText()));
        QCOMPARE(probe.value(), rig.finalPath());
        QCOMPARE(readFile(rig.finalPath()), rig.bytes);
        // The part file must be gone once the song is complete, or a later download of it would
        // find old bytes to continue from.
        QVERIFY(!QFile::exists(rig.finalPath() + s(".part")));
        const auto requests = rig.audioRequests();
        QCOMPARE(requests.size(), 2);
        QVERIFY(!requests.at(0).hasHeader("Range"));
        // Offsets count from zero, so the size of the part is also the first byte still wanted:
        // with 150,000 bytes present the header reads "bytes=150000-".
        QCOMPARE(requests.at(1).header("Range"), "bytes=" + QByteArray::number(have) + '-');
        QVERIFY(!progress.isEmpty());
        // The last report must be exactly 1.0, and the loop below keeps the earlier ones within 0
        // and 1 across the resume as well.
        QCOMPARE(progress.last(), 1.0);
        for (const double f : progress)
            QVERIFY(f >= 0.0 && f <= 1.0);
    }

    // Whatever answers the range instead of 206 (the whole file, 416, an
    // error page) refuses the part file: it goes, and the next attempt starts
    // over at once.
    void aRefusedRangeStartsOverAtOnce_data()
    {
        // The status is the server's answer to the second request, the one that carries the range.
        QTest::addColumn<int>("status");
        QTest::newRow("whole file") << 200;
        QTest::newRow("not satisfiable") << 416;
        QTest::newRow("forbidden") << 403;
        QTest::newRow("server error") << 500;
    }
    void aRefusedRangeStartsOverAtOnce()
    {
        QFETCH(int, status);
        DownloadRig rig;
        if (status == 200) {
            // For 200 the fake overlooks the range and sends the song from its start; appended to
            // the part, that would repeat the first half. The other statuses are produced by
            // refusing the range outright.
            rig.service.queueAudioFaults({Fault::cutHalf, Fault::ignoreRange});
        } else {
            rig.service.queueAudioFaults({Fault::cutHalf});
            rig.service.refuseNextRange(status);
        }
        TaskProbe<QString> probe(
            downloadMelodeckSong(rig.song, {}, {}, rig.options(), rig.netScheduler));
        QVERIFY(rig.waitForLog(s("[曲匣] 下载中断（第 1 轮）：")));
        // Ends the pause after the cut. This is the last time the clock is moved here, so the
        // third attempt can come about only if no pause precedes it.
        rig.netScheduler.advance(300);
        QVERIFY(rig.waitForLog(
            QStringLiteral("[曲匣] 服务端不认断点续传（HTTP %1），这一份丢掉重下").arg(status)));
        // No pause: the third attempt starts from the beginning.
        QVERIFY(rig.settle(probe));
        QVERIFY2(probe.succeeded(), qPrintable(probe.errorText()));
        QCOMPARE(readFile(rig.finalPath()), rig.bytes);
        const auto requests = rig.audioRequests();
        // The three are the cut transfer, the refused range and the fresh start, which must not
        // carry a Range header again.
        QCOMPARE(requests.size(), 3);
        QVERIFY(requests.at(1).hasHeader("Range"));
        QVERIFY(!requests.at(2).hasHeader("Range"));
    }

    // A transfer that delivers nothing for 15,000 ms is given up: at 14,999 nothing may be logged,
    // and the next millisecond ends the round.
    void aStalledTransferIsCutOnFakeTime()
    {
        DownloadRig rig;
        rig.service.queueAudioFaults({Fault::stall});
        TaskProbe<QString> probe(
            downloadMelodeckSong(rig.song, {}, {}, rig.options(), rig.netScheduler));
        // The stall can be measured only once the server has the request; advancing earlier could
        // spend the time before the limit is running.
        QVERIFY(rig.waitForAudioRequests(1));
        rig.netScheduler.advance(14'999);
        QVERIFY(rig.log.linesContaining(s("下载中断")).isEmpty());
        rig.netScheduler.advance(1);
        QVERIFY(rig.waitForLog(s("[曲匣] 下载中断（第 1 轮）：下载卡住")));
        // The stall is handled like a cut: the usual 300 ms pause, then another attempt.
        rig.netScheduler.advance(300);
        QVERIFY(rig.settle(probe));
        QVERIFY2(probe.succeeded(), qPrintable(probe.errorText()));
        QCOMPARE(readFile(rig.finalPath()), rig.bytes);
    }

    // A body that ends early without a connection error is noticed only by comparing the size with
    // the song's full length. It is logged differently from a cut but counts as a round in the
    // same way.
    void aShortBodyIsContinued()
    {
        DownloadRig rig;
        rig.service.queueAudioFaults({Fault::cutHalf, Fault::shortBody});
        TaskProbe<QString> probe(
            downloadMelodeckSong(rig.song, {}, {}, rig.options(), rig.netScheduler));
        QVERIFY(rig.waitForLog(s("[曲匣] 下载中断（第 1 轮）：")));
        rig.netScheduler.advance(300);
        // This is round 2 although it is the first short body, because cuts and short bodies share
        // one count.
        QVERIFY(rig.waitForLog(s("字节，接着下（第 2 轮）")));
        QCOMPARE(rig.log.linesContaining(s("[曲匣] 只下到 ")).size(), 1);
        // The total in the line must be the length of the whole song, 300,000, and not that of the
        // range asked for in this round.
        QVERIFY(rig.log.linesContaining(s("[曲匣] 只下到 ")).first().contains(
            u'/' + QString::number(rig.bytes.size()) + u' '));
        // The pause grows with the round: 2 times 300 ms after the second.
        rig.netScheduler.advance(600);
        QVERIFY(rig.settle(probe));
        QVERIFY2(probe.succeeded(), qPrintable(probe.errorText()));
        QCOMPARE(readFile(rig.finalPath()), rig.bytes);
        QCOMPARE(rig.audioRequests().size(), 3);
    }

    // When every round fails, the caller gets the error of the last one. The finished name must
    // not appear, since a file under it would look like a complete song.
    void fourStallsFailWithTheLastError()
    {
        DownloadRig rig;
        rig.service.queueAudioFaults({Fault::stall, Fault::stall, Fault::stall, Fault::stall});
        TaskProbe<QString> probe(
            downloadMelodeckSong(rig.song, {}, {}, rig.options(), rig.netScheduler));
        for (int attempt = 1; attempt <= 4; ++attempt) {
            QVERIFY(rig.waitForAudioRequests(attempt));
            // Each round needs its own 15,000 ms, counted from a request that has already arrived.
            rig.netScheduler.advance(15'000);
            QVERIFY(rig.waitForLog(QStringLiteral("（第 %1 轮）：下载卡住").arg(attempt)));
            // The pauses are 300, 600 and 900 ms. After the fourth round no attempt follows, so
            // the last advance has nothing to wake.
            rig.netScheduler.advance(attempt * 300);
        }
        QVERIFY(rig.settle(probe));
        QCOMPARE(probe.errorText(), s("下载卡住"));
        QCOMPARE(rig.audioRequests().size(), 4);
        QVERIFY(!QFile::exists(rig.finalPath()));
    }

    void onlyShortAnswersFailAsIncomplete()
    {
        DownloadRig rig;
        QVERIFY(QDir().mkpath(rig.folder()));
        // Ten bytes are laid down beforehand, so the very first request already continues a part
        // file, as after an earlier run of the program.
        QFile part(rig.finalPath() + s(".part"));
        QVERIFY(part.open(QIODevice::WriteOnly));
        part.write(rig.bytes.left(10));
        part.close();
        rig.service.queueAudioFaults(
            {Fault::shortBody, Fault::shortBody, Fault::shortBody, Fault::shortBody});
        TaskProbe<QString> probe(
            downloadMelodeckSong(rig.song, {}, {}, rig.options(), rig.netScheduler));
        // Three rounds announce that they go on; the fourth is the last and ends the download, so
        // there is no such line to wait for.
        for (int attempt = 1; attempt <= 3; ++attempt) {
            QVERIFY(rig.waitForLog(QStringLiteral("接着下（第 %1 轮）").arg(attempt)));
            rig.netScheduler.advance(attempt * 300);
        }
        QVERIFY(rig.settle(probe));
        // A short body raises no error of its own, so there is no last error to pass on and the
        // general text for an incomplete download is used.
        QCOMPARE(probe.errorText(), s("下载未完成（连接反复中断）"));
        // What did arrive is the start of the song, kept for the next try.
        QCOMPARE(readFile(rig.finalPath() + s(".part")),
                 rig.bytes.left(QFileInfo(rig.finalPath() + s(".part")).size()));
    }

    // Each row has a single reason for refusal: the rows with a bad id carry an ordinary http
    // address, and the rows with a bad address carry a good id.
    void refusedSongs_data()
    {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("audio");
        QTest::newRow("id 0") << 0LL << s("http://127.0.0.1:1/a.mp3");
        QTest::newRow("negative id") << -3LL << s("http://127.0.0.1:1/a.mp3");
        QTest::newRow("file address") << 5LL << s("file:///etc/passwd");
        QTest::newRow("javascript") << 5LL << s("javascript:alert(1)");
    }
    void refusedSongs()
    {
        QFETCH(qint64, id);
        QFETCH(QString, audio);
        DownloadRig rig;
        MelodeckSong song;
        song.id = id;
        song.audioUrl = audio;
        MelodeckDownloadsNotifier notifier(*rig.store, rig.repository.get(), rig.netScheduler,
                                           rig.options());
        TaskProbe<> probe(notifier.download(song));
        QVERIFY(rig.settle(probe));
        QVERIFY(probe.failed());
        // A refusal must come before anything is written: either the folder was not created at all
        // or it is empty, and the store has no record.
        QVERIFY(!QDir(rig.folder()).exists() || QDir(rig.folder()).isEmpty());
        QVERIFY(rig.store->downloads().isEmpty());
    }

    void theNotifierRecordsPublishesAndRemoves()
    {
        DownloadRig rig;
        MelodeckDownloadsNotifier notifier(*rig.store, rig.repository.get(), rig.netScheduler,
                                           rig.options());
        TaskProbe<> probe(notifier.download(rig.song));
        // Checked before the event loop turns, so the state must change within the call itself; a
        // page can show the download at once.
        QCOMPARE(notifier.state().statusOf(42), MelodeckDownloadStatus::downloading);
        QVERIFY(rig.settle(probe));
        QVERIFY2(probe.succeeded(), qPrintable(probe.errorText()));
        QCOMPARE(notifier.state().statusOf(42), MelodeckDownloadStatus::done);
        QCOMPARE(notifier.state().pathOf(42), std::optional(rig.finalPath()));
        // The record takes its path from the finished file and its address and name from the song;
        // the last two fields stay empty because this song has nothing to put there.
        const MelodeckDownload record{rig.finalPath(), rig.song.audioUrl, s("Tone"), {}, {}};
        QCOMPARE(rig.store->downloads().value(42), record);
        QCOMPARE(notifier.state().songs().first().name, s("Tone"));

        TaskProbe<> again(notifier.download(rig.song)); // done: nothing happens
        QVERIFY(rig.settle(again));
        // The count is still that of the first download, which shows that the second call sent no
        // request.
        QCOMPARE(rig.audioRequests().size(), 1);

        TaskProbe<> removal(notifier.remove(42));
        // Removal has to clear three places that must agree: the file, the stored record and the
        // published state.
        QVERIFY(rig.settle(removal));
        QVERIFY(!QFile::exists(rig.finalPath()));
        QVERIFY(rig.store->downloads().isEmpty());
        QCOMPARE(notifier.state().statusOf(42), MelodeckDownloadStatus::none);
    }

    // The records list in the order the songs were downloaded, in this
    // notifier and in the next one made from the store.
    void recordsKeepTheOrderOfDownloading()
    {
        // The ids are chosen so that download order, 42 then 7, is the reverse of numeric order; a
        // container sorted by key would fail here.
        DownloadRig rig;
        MelodeckSong second;
        second.id = 7;
        second.name = s("Seven");
        second.audioUrl = rig.service.setAudio(7, rig.bytes.left(1000));
        MelodeckDownloadsNotifier notifier(*rig.store, rig.repository.get(), rig.netScheduler,
                                           rig.options());
        // Each download is finished before the next begins, which makes the expected order
        // certain.
        for (const MelodeckSong& song : {rig.song, second}) {
            TaskProbe<> probe(notifier.download(song));
            QVERIFY(rig.settle(probe));
            QVERIFY2(probe.succeeded(), qPrintable(probe.errorText()));
        }
        QCOMPARE(notifier.state().items.keys(), (QList<qint64>{42, 7}));
        QCOMPARE(notifier.state().songs().first().name, s("Tone"));
        // The store is polled with its writes pumped, because its record can settle later than the
        // notifier's own list.
        QVERIFY(QTest::qWaitFor(
            [&] { return rig.pump() && rig.store->downloads().keys() == QList<qint64>{42, 7}; }));
        // Made from the store's records alone, so the order must survive being saved and loaded
        // again.
        MelodeckDownloadsNotifier next(*rig.store, rig.repository.get(), rig.netScheduler,
                                       rig.options());
        QCOMPARE(next.state().items.keys(), (QList<qint64>{42, 7}));
    }

    void aFailedDownloadIsMarkedAndClearedByTheNext()
    {
        DownloadRig rig;
        // A standing reply and not a queued fault, so each attempt meets the same 404.
        rig.server.setReply(s("/media/audio/42.mp3"), FakeReply::raw(404, "gone"));
        MelodeckDownloadsNotifier notifier(*rig.store, rig.repository.get(), rig.netScheduler,
                                           rig.options());
        TaskProbe<> probe(notifier.download(rig.song));
        // A 404 is retried like a broken connection. Three pauses are passed here; the fourth
        // failure ends the download without another one, so settling needs no more fake time.
        for (int attempt = 1; attempt <= 3; ++attempt) {
            QVERIFY(rig.waitForLog(QStringLiteral("（第 %1 轮）：HTTP 404").arg(attempt)));
            rig.netScheduler.advance(attempt * 300);
        }
        QVERIFY(rig.settle(probe));
        QCOMPARE(probe.errorText(), s("HTTP 404"));
        QCOMPARE(notifier.state().statusOf(42), MelodeckDownloadStatus::failed);
        // The line about the failed download, with the song's name and address, is written once
        // for the whole download and not once per round.
        QCOMPARE(rig.log.linesContaining(s("[曲匣] 下载失败 Tone（") + rig.song.audioUrl +
                                         s("）：HTTP 404"))
                     .size(),
                 1);
        // Serving the audio again takes the place of the standing 404, so the retry can succeed.
        rig.service.setAudio(42, rig.bytes);
        TaskProbe<> retry(notifier.download(rig.song));
        QCOMPARE(notifier.state().statusOf(42), MelodeckDownloadStatus::downloading);
        // The old failure has to vanish when the new attempt starts, not when it ends; otherwise
        // the song would be listed as failed and downloading at once.
        QVERIFY(!notifier.state().failed.contains(42));
        QVERIFY(rig.settle(retry));
        QCOMPARE(notifier.state().statusOf(42), MelodeckDownloadStatus::done);
    }

    void releasingTheNotifierCancelsItsDownloads()
    {
        DownloadRig rig;
        rig.service.queueAudioFaults({Fault::stall});
        // Held by pointer so that it can be destroyed in the middle of a transfer, as happens when
        // its page is closed.
        auto notifier = std::make_unique<MelodeckDownloadsNotifier>(
            *rig.store, rig.repository.get(), rig.netScheduler, rig.options());
        TaskProbe<> probe(notifier->download(rig.song));
        QVERIFY(rig.waitForAudioRequests(1));
        notifier.reset();
        // Fake time is not moved, so the stall limit cannot be what ends the task; releasing the
        // notifier must do it. From then on the task must not use the notifier any more.
        QVERIFY(rig.settle(probe));
        QVERIFY(probe.succeeded()); // released meanwhile: ends quietly
        QCOMPARE(rig.log.linesContaining(s("：下载页已退出")).size(), 1);
    }

    // A stored path is outside input: outside the folder it is neither
    // offered for playing nor deleted.
    void storedPathsOutsideTheFolderAreNeverUsed()
    {
        DownloadRig rig;
        QVERIFY(QDir().mkpath(rig.folder()));
        const QString outside = rig.docs.path() + s("/precious.txt");
        // As text this begins with the folder's path, yet the ".." leads out of it, so comparing
        // prefixes alone would accept it.
        const QString sneaky = rig.folder() + s("/../precious.txt");
        const QString inside = rig.folder() + s("/7.mp3");
        for (const QString& path : {outside, inside}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("x");
        }
        // The link itself lies in the folder while the file it names does not, so the path has to
        // be judged after links are resolved.
        QFile::link(outside, rig.folder() + s("/link.mp3"));
        // Records 1 to 3 reach the outside file in three ways: directly, through ".." and through
        // the link. Record 7 is a proper one and shows that the filter does not drop everything.
        TaskProbe<> seed(rig.store->saveDownloads({{1, {outside, {}, {}, {}, {}}},
                                                   {2, {sneaky, {}, {}, {}, {}}},
                                                   {3, {rig.folder() + s("/link.mp3"), {}, {}, {}, {}}},
                                                   {7, {inside, {}, {}, {}, {}}}}));
        QVERIFY(rig.settle(seed));
        MelodeckDownloadsNotifier notifier(*rig.store, rig.repository.get(), rig.netScheduler,
                                           rig.options());
        QCOMPARE(notifier.state().items.keys(), QList<qint64>{7});
        for (const qint64 id : {1, 2, 3}) {
            QVERIFY(!notifier.state().pathOf(id));
            // Removing an id that was filtered out must still finish, and must leave the file its
            // record pointed to.
            TaskProbe<> removal(notifier.remove(id));
            QVERIFY(rig.settle(removal));
        }
        QVERIFY(QFile::exists(outside));
        // The temporary probe lives until the end of the full expression, so it outlasts the wait
        // inside settle.
        QVERIFY(rig.settle(TaskProbe<>(notifier.remove(7))));
        QVERIFY(!QFile::exists(inside));
        QVERIFY(QFile::exists(outside));
    }

    // Completing names waits on the service; a record removed meanwhile stays
    // removed, in the list and in the store, and the others are completed.
    void aRemovalWhileNamesLoadStays_data()
    {
        // Record 7 is looked up first and its answer is held back. Removing 7 therefore strikes
        // during its own lookup, and removing 8 strikes before its lookup has begun.
        QTest::addColumn<qint64>("removed");
        QTest::addColumn<qint64>("kept");
        QTest::newRow("the record being looked up") << qint64(7) << qint64(8);
        QTest::newRow("a record looked up later") << qint64(8) << qint64(7);
    }
    void aRemovalWhileNamesLoadStays()
    {
        QFETCH(qint64, removed);
        QFETCH(qint64, kept);
        DownloadRig rig;
        QVERIFY(QDir().mkpath(rig.folder()));
        MelodeckDownloadRecords seeded;
        for (const qint64 id : {7, 8}) {
            const QString path = rig.folder() + QStringLiteral("/%1.mp3").arg(id);
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("x");
            // The records are seeded with a path but no name, which is what makes them candidates
            // for completion.
            seeded.insert(id, {path, {}, {}, {}, {}});
            rig.service.addSong({{s("songId"), id},
                                 {s("songName"), QStringLiteral("Song %1").arg(id)},
                                 {s("singerName"), s("Lin Hai")},
                                 {s("audioLink"), QStringLiteral("https://cdn.example/%1.mp3").arg(id)}});
        }
        QVERIFY(rig.settle(TaskProbe<>(rig.store->saveDownloads(seeded))));
        // Only the first detail request gets this held answer; the later one is answered from the
        // songs added above.
        rig.service.script(s("/v1/music/detail"),
                           {FakeMelodeckService::success(QJsonObject{{s("songId"), 7},
                                                                     {s("songName"), s("Song 7")},
                                                                     {s("singerName"), s("Lin Hai")}})
                                .heldUntilReleased()});
        MelodeckDownloadsNotifier notifier(*rig.store, rig.repository.get(), rig.netScheduler,
                                           rig.options());
        TaskProbe<> completing(notifier.enrichMissing());
        // Once one reply is being held, the lookup has been sent and is waiting, which is the
        // moment the removal has to hit.
        QVERIFY(QTest::qWaitFor([&] { return rig.pump() && rig.server.heldCount() == 1; }));

        QVERIFY(rig.settle(TaskProbe<>(notifier.remove(removed))));
        QCOMPARE(notifier.state().items.keys(), QList<qint64>{kept});
        rig.server.releaseHeld();
        QVERIFY(rig.settle(completing));
        QVERIFY2(completing.succeeded(), qPrintable(completing.errorText()));

        // The answer released above arrives after the removal and must not bring the record back.
        // Before writing, the lookup has to see whether its record still exists.
        QCOMPARE(notifier.state().items.keys(), QList<qint64>{kept});
        QCOMPARE(notifier.state().items.value(kept).name, QStringLiteral("Song %1").arg(kept));
        // The store is checked as well as the list, because a late save of an older copy of the
        // records would restore the removed one on disk.
        QVERIFY(QTest::qWaitFor([&] {
            return rig.pump() && rig.store->downloads().keys() == QList<qint64>{kept};
        }));
        QCOMPARE(rig.store->downloads().value(kept).name, QStringLiteral("Song %1").arg(kept));
    }

    // Two records are stored but only the first has a file; the second must disappear from the
    // list and from the store.
    void missingFilesAreDroppedAtStart()
    {
        DownloadRig rig;
        QVERIFY(QDir().mkpath(rig.folder()));
        const QString kept = rig.folder() + s("/1.mp3");
        QFile file(kept);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.close();
        TaskProbe<> seed(rig.store->saveDownloads(
            {{1, {kept, {}, {}, {}, {}}}, {2, {rig.folder() + s("/2.mp3"), {}, {}, {}, {}}}}));
        QVERIFY(rig.settle(seed));
        MelodeckDownloadsNotifier notifier(*rig.store, rig.repository.get(), rig.netScheduler,
                                           rig.options());
        // The list may shrink only after the notifier has been made, so the test waits for it and
        // pumps the store's writes meanwhile.
        QVERIFY(QTest::qWaitFor([&] { return rig.pump() && notifier.state().items.size() == 1; }));
        QCOMPARE(rig.store->downloads().keys(), QList<qint64>{1});
    }
};

// The downloads need an event loop and the network but no window, so the application object
// without a GUI is enough.
QTEST_GUILESS_MAIN(TestMelodeckDownloads)
#include "tst_melodeck_downloads.moc"
