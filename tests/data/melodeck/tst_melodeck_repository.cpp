/*
 * Runs the music repository against a local test server and store, and checks which calls reach
 * the network, what is remembered and what is written to the page cache. Each slot builds its own
 * rig, so neither requests nor cached values carry over from one slot to the next. Replies are set
 * before the repository call that needs them; `await` then drives the coroutine to its end, and
 * afterwards the slot looks at the result, the recorded requests, the log or the store.
 */
#include "log_capture.h"
#include "melodeck_rig.h"

#include <QJsonArray>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;

namespace {

QString s(const char* text)
{
    return QString::fromUtf8(text);
}

MelodeckSong songWithLyric(qint64 id, const QString& lyric)
{
    MelodeckSong song;
    song.id = id;
    song.lyric = lyric;
    return song;
}

// Runs a task to completion on the rig and hands back its value. A task that fails or does not
// finish ends the whole test program through qFatal, because QVERIFY returns without a value and
// cannot be used in a function that must return T. Slots can therefore rely on the result without
// checking it.
template <typename T> T await(MelodeckRig& rig, QCoro::Task<T> task)
{
    TaskProbe<T> probe(std::move(task));
    (void)rig.settle(probe);
    if (!probe.succeeded())
        qFatal("task did not succeed: %s", qPrintable(probe.errorText()));
    // For a void task there is no value to fetch, and the branch is not instantiated.
    if constexpr (!std::is_void_v<T>)
        return probe.value();
}

} // namespace

class TestMelodeckRepository : public QObject {
    Q_OBJECT

private slots:
    void anEmptyFieldIsRememberedAndTheServiceAskedOnce()
    {
        MelodeckRig rig;
        // The song has no lyric of its own. Four reads through both entry points lead to a single
        // request, so the empty answer is itself remembered and shared between them.
        const MelodeckSong song = songWithLyric(1, QString());
        QVERIFY(await(rig, rig.repository->quickLyric(song)).isEmpty());
        QVERIFY(await(rig, rig.repository->quickLyric(song)).isEmpty());
        QVERIFY(await(rig, rig.repository->timelineLyric(song)).isEmpty());
        QVERIFY(await(rig, rig.repository->timelineLyric(song)).isEmpty());
        QCOMPARE(rig.server.requestsTo(s("/v1/music/lyric")).size(), 1);
    }

    void aTimedLyricReplacesAnUntimedOne()
    {
        MelodeckRig rig;
        const MelodeckSong song = songWithLyric(2, s("one;two"));
        const auto quick = await(rig, rig.repository->quickLyric(song));
        QCOMPARE(quick.plainText, s("one\ntwo"));
        // The service answers with an address here, so the file has to be served before the
        // timeline is requested; its text then yields the two timed lines.
        const QString url = rig.service.serveFile(s("2.lrc"), "[00:01]one\n[00:02]two");
        rig.service.setLyricAnswer(2, url);
        const auto timed = await(rig, rig.repository->timelineLyric(song));
        QCOMPARE(timed.lines.size(), 2);
        // The song still carries the untimed text, yet the quick read now returns the timed lyric:
        // the remembered entry wins over the field.
        QCOMPARE(await(rig, rig.repository->quickLyric(song)), timed);
        // An inline answer works too, and an empty answer is not asked again.
        rig.service.setLyricAnswer(3, s("[00:03]inline"));
        QCOMPARE(await(rig, rig.repository->timelineLyric(songWithLyric(3, {}))).lines.size(), 1);
        QVERIFY(await(rig, rig.repository->timelineLyric(songWithLyric(4, {}))).isEmpty());
        QVERIFY(await(rig, rig.repository->timelineLyric(songWithLyric(4, {}))).isEmpty());
        // Songs 2, 3 and 4 cause three requests in total, so the repeated reads add none.
        QCOMPARE(rig.server.requestsTo(s("/v1/music/lyric")).size(), 3);
    }

    void aFailedLyricDownloadIsLoggedOnceAndRemembered_data()
    {
        QTest::addColumn<FakeReply>("reply");
        // The body would parse as a timed lyric, so an empty result proves that the status is
        // checked before the text is used.
        QTest::newRow("not found") << FakeReply::raw(404, "[00:01]not a lyric");
        // A body announced far beyond the cap is refused before it is read.
        QTest::newRow("50 MB") << FakeReply::verbatim(
            "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 52428800\r\n\r\n[00:01]x");
        // Status 200 alone is not enough: a transfer that breaks off must also count as failed.
        QTest::newRow("reset") << FakeReply::raw(200, QByteArray(4000, 'x')).resetAfter();
    }
    void aFailedLyricDownloadIsLoggedOnceAndRemembered()
    {
        QFETCH(FakeReply, reply);
        MelodeckRig rig;
        rig.server.setReply(s("/media/big.lrc"), reply);
        const MelodeckSong song = songWithLyric(5, rig.server.url(s("/media/big.lrc")).toString());
        // Capturing starts before the first read. Two reads but one log line show that the second
        // is answered from the remembered failure, without another download.
        LogCapture log;
        QVERIFY(await(rig, rig.repository->quickLyric(song)).isEmpty());
        QVERIFY(await(rig, rig.repository->quickLyric(song)).isEmpty());
        QCOMPARE(log.linesContaining(s("[曲匣] 歌词下载失败：")).size(), 1);
    }

    void onlyWebLyricAddressesAreFetched()
    {
        MelodeckRig rig;
        // Not an address: read as text, nothing fetched.
        const auto lyric =
            await(rig, rig.repository->quickLyric(songWithLyric(6, s("file:///etc/passwd"))));
        QCOMPARE(lyric.plainText, s("file:///etc/passwd"));
        // No request of any kind may have been made, not even one to the lyric service.
        QVERIFY(rig.server.requests().isEmpty());
    }

    void reports()
    {
        MelodeckRig rig;
        MelodeckSong song;
        song.id = 8;
        // A play time of zero is not reported, so the server sees nothing until the call with 12.
        await(rig, rig.repository->reportPlayTime(song, 0));
        QVERIFY(rig.server.requests().isEmpty());
        await(rig, rig.repository->reportPlayTime(song, 12));
        const auto timed = rig.server.requestsTo(s("/v1/music/play_time"));
        QCOMPARE(timed.size(), 1);
        QCOMPARE(timed.first().jsonObject().value(s("time")).toInt(), 12);
        QCOMPARE(timed.first().jsonObject().value(s("anonymousId")).toString(),
                 rig.store->anonymousId());
        // The scripted 500 makes the report fail. `await` would abort if the error reached the
        // caller, so getting to the next line proves that it was caught; the log holds the
        // user-facing text for the failure.
        rig.service.script(s("/v1/music/play"), {FakeReply::raw(500, "")});
        LogCapture log;
        await(rig, rig.repository->reportPlay(song)); // swallowed
        QCOMPARE(log.linesContaining(s("[曲匣] 播放上报失败：服务器繁忙，请稍后再试")).size(), 1);
    }

    void pageCache()
    {
        MelodeckRig rig;
        MelodeckRepository& repo = *rig.repository;
        MelodeckSongSheet sheet;
        sheet.id = 3;
        sheet.name = s("S");
        await(rig, repo.saveSheet(sheet));
        QCOMPARE(repo.cachedSheet(3), std::optional(sheet));
        // Looks into the store directly, which pins the key format `sheet.<id>`. Changing it would
        // leave pages cached earlier unreachable.
        QVERIFY(rig.store->cacheRead(s("sheet.3")));
        await(rig, repo.saveSheet(MelodeckSongSheet{})); // id 0 and no name: skipped
        QVERIFY(!rig.store->cacheRead(s("sheet.0")));

        MelodeckSong song;
        song.id = 1;
        await(rig, repo.saveSingerSongs(4, {song}));
        // Saving an empty list must not wipe the songs stored just before; the read below still
        // finds one.
        await(rig, repo.saveSingerSongs(4, {}));
        QCOMPARE(repo.cachedSingerSongs(4), QList<MelodeckSong>{song});
        QVERIFY(rig.store->cacheRead(s("singer.4.songs")));
        MelodeckSinger singer;
        // The id differs from the key 4 on purpose, to tell the two apart when reading back.
        singer.id = 99;
        singer.name = s("x");
        await(rig, repo.saveSinger(4, singer)); // keyed by the id passed in
        QCOMPARE(repo.cachedSinger(4), std::optional(singer));

        // Cached values that are not models read as nothing.
        await(rig, rig.store->cacheWrite(s("album.7"), QJsonObject{{s("other"), 1}}));
        // The album entry is an object without any album key, while this one is not an object at
        // all; both must read as absent.
        await(rig, rig.store->cacheWrite(s("sheet.8"), QJsonArray{1}));
        QVERIFY(!repo.cachedAlbum(7));
        QVERIFY(!repo.cachedSheet(8));
        // Nothing has been saved yet, so this is the plain miss; the check after `saveHome` covers
        // a home without content.
        QVERIFY(!repo.cachedHome());
        await(rig, repo.saveHome(MelodeckHome{}));
        QVERIFY(!repo.cachedHome()); // an empty home is no cache
    }
};

QTEST_GUILESS_MAIN(TestMelodeckRepository)
#include "tst_melodeck_repository.moc"
