/*
 * Runs the page controllers for home, sheet, singer and album, and the song detail, against a
 * scripted music service and a real repository with its cache. Each test sets up songs and replies
 * first, then creates the controller, because loading starts in the constructor. It then pumps the
 * rig until the state settles. Cached content is expected at once, pieces replace it as they
 * arrive, and pending counts or lists what is still outstanding. Held replies fix the moment an
 * answer arrives where the order matters.
 */
#include "../../data/melodeck/melodeck_rig.h"
#include "core/platform/window_container.h"
#include "core/platform/time_providers.h"
#include "domain/melodeck/melodeck_controllers.h"
#include "log_capture.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;

namespace {

QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// The smallest song the tests need: an id and a name derived from it, so song(3) is "Song 3".
QJsonObject song(qint64 id)
{
    return {{s("songId"), id}, {s("songName"), QStringLiteral("Song %1").arg(id)}};
}

// The addresses the home page loads from. The test of a complete failure has to break each of
// them, so a new home section needs its address here.
const QStringList homePaths{s("/v1/music/banner"), s("/v1/homepage/daily/songs"),
                            s("/v1/homepage/top/new/song"), s("/v1/homepage/top/absolute/song"),
                            s("/v1/homepage/hot/songs"), s("/v1/homepage/recommend/songSheet"),
                            s("/v1/homepage/recommend/singer")};

} // namespace

class TestMelodeckControllers : public QObject {
    Q_OBJECT

private slots:
    void homeShowsTheCacheThenEachSection()
    {
        MelodeckRig rig;
        MelodeckHome cached;
        cached.hot = {MelodeckSong::fromJson(song(1))};
        cached.singers = {MelodeckSinger{9, s("Cached"), {}, {}, false, 0, 0}};
        // The save must be finished before the controller is created, since the cached home is
        // expected in its very first state.
        QVERIFY(rig.settle(TaskProbe<>(rig.repository->saveHome(cached))));
        rig.service.addSong(song(2));
        rig.service.setHot({}); // answers an empty list
        rig.service.setDaily({2});
        // A server error for one section, which must leave the cached singer in place. The empty
        // hot list above is a valid answer and must replace the cached song.
        rig.service.script(s("/v1/homepage/recommend/singer"), {FakeReply::raw(500, "")});

        LogCapture log;
        MelodeckHomeController home(rig.repository.get());
        // Nothing has been pumped yet, so this state can only come from the cache, with all
        // sections still to load.
        QCOMPARE(home.state().home, cached);
        QCOMPARE(home.state().pending, allHomeSections());
        QVERIFY(!home.state().failed);
        QVERIFY(QTest::qWaitFor([&] { return rig.pump() && home.state().pending.isEmpty(); }));
        QVERIFY(!home.state().failed);
        QVERIFY(home.state().home.hot.isEmpty());            // replaced by the empty answer
        QCOMPARE(home.state().home.singers, cached.singers); // kept after the failure
        QCOMPARE(home.state().home.daily.first().id, 2);
        QVERIFY(!home.state().home.dailyFromTop);
        QCOMPARE(log.linesContaining(s("[曲匣] 首页 singers 拉取失败：")).size(), 1);
        // The new content must also reach the cache, or the next start would show the old home
        // again.
        QCOMPARE(rig.repository->cachedHome()->daily.first().id, 2);
    }

    void aFreshHomeWhoseLoadsAllFailIsFailed()
    {
        MelodeckRig rig;
        // Four replies are queued for each address, so that a request made again meets a closed
        // connection too.
        for (const QString& path : homePaths)
            rig.service.script(path, QList<FakeReply>(4, FakeReply::closeAtOnce()));
        MelodeckHomeController home(rig.repository.get());
        // With nothing cached and loads still running the page is loading, not failed. Failure is
        // decided once pending is empty.
        QVERIFY(!home.state().failed);
        QVERIFY(QTest::qWaitFor([&] { return rig.pump() && home.state().pending.isEmpty(); }));
        QVERIFY(home.state().failed);
        QVERIFY(home.state().home.isEmpty());
    }

    void withoutARepositoryEveryPageFails()
    {
        // Without a repository there is nothing to wait for, so the controllers start out failed
        // with nothing pending, and a page doesn't show a loading state forever.
        MelodeckHomeController home(nullptr);
        QVERIFY(home.state().failed);
        QVERIFY(home.state().pending.isEmpty());
        MelodeckSheetController sheet(nullptr, 1);
        QCOMPARE(sheet.state(), (MelodeckStaged<MelodeckSongSheet>{std::nullopt, 0, true}));
        MelodeckSingerController singer(nullptr, 1);
        QVERIFY(singer.state().failed);
        MelodeckAlbumController album(nullptr, 1);
        QVERIFY(album.state().failed);
        // Refreshing must complete without an exception and leave the page failed, so a page may
        // offer a retry without checking for a repository.
        TaskProbe<> refresh(sheet.refresh());
        QVERIFY(refresh.succeeded());
        QVERIFY(sheet.state().failed);
    }

    void aSheetWithoutSongsIsAskedForThem_data()
    {
        QTest::addColumn<bool>("songsInDetail");
        QTest::addColumn<int>("songListRequests");
        QTest::newRow("songs in the detail") << true << 0;
        QTest::newRow("songs fetched apart") << false << 1;
    }
    void aSheetWithoutSongsIsAskedForThem()
    {
        QFETCH(bool, songsInDetail);
        QFETCH(int, songListRequests);
        MelodeckRig rig;
        for (qint64 id : {1, 2, 3})
            rig.service.addSong(song(id));
        // With songsInDetail false the detail answer carries no songs, and the controller has to
        // ask the song list address for them.
        rig.service.addSheet({{s("songSheetId"), 5}, {s("songSheetName"), s("Mix")}}, {1, 2, 3},
                             songsInDetail);
        MelodeckSheetController sheet(rig.repository.get(), 5);
        QCOMPARE(sheet.state().pending, 1);
        // Waits for the songs and not just for a value, since the sheet can be there before its
        // songs when they are fetched apart.
        QVERIFY(QTest::qWaitFor([&] {
            return rig.pump() && sheet.state().value && sheet.state().value->songs.size() == 3;
        }));
        QCOMPARE(sheet.state().pending, 0);
        QVERIFY(!sheet.state().failed);
        QCOMPARE(rig.server.requestsTo(s("/v1/song-sheet/detail")).size(), 1);
        QCOMPARE(rig.server.requestsTo(s("/v1/song-sheet/songList")).size(), songListRequests);
        // Saving to the cache may end after the state has changed, so it gets a wait of its own.
        QVERIFY(QTest::qWaitFor([&] {
            return rig.pump() && rig.repository->cachedSheet(5) &&
                   rig.repository->cachedSheet(5)->songs.size() == 3;
        }));
    }

    void aSingerFailsOnlyAfterItsLastPiece()
    {
        MelodeckRig rig;
        // Held replies keep all three requests open at the same time, so no piece can fail before
        // the test starts listening.
        for (const char* path : {"/v1/singer/detail", "/v1/singer/song/list", "/v1/singer/album/list"})
            rig.service.script(s(path), {FakeReply::raw(500, "").heldUntilReleased()});
        MelodeckSingerController singer(rig.repository.get(), 4);
        QCOMPARE(singer.state().pending, 3);
        QVERIFY(QTest::qWaitFor([&] { return rig.pump() && rig.server.heldCount() == 3; }));
        // One snapshot per change. Looking only at the end state would miss a failure reported too
        // early.
        QList<MelodeckStaged<MelodeckSingerView>> seen;
        connect(&singer, &MelodeckPageController::changed, this,
                [&] { seen.append(singer.state()); });
        rig.server.releaseHeld();
        QVERIFY(QTest::qWaitFor([&] { return singer.state().pending == 0; }));
        QCOMPARE(seen.size(), 3);
        // With two pieces failed the third could still bring something to show, so the page must
        // not count as failed yet.
        QVERIFY(!seen.at(0).failed && !seen.at(1).failed);
        QVERIFY(seen.at(2).failed);
        QVERIFY(!singer.state().value);
    }

    void aSingerShowsThePiecesThatCameBack()
    {
        MelodeckRig rig;
        rig.service.addSong(song(1));
        rig.service.addSinger({{s("singerId"), 4}, {s("singerName"), s("Four")}}, {1}, {});
        // Only the detail fails. The songs arrive and the album list is a valid empty answer, so
        // the view exists without its singer and the page isn't failed.
        rig.service.script(s("/v1/singer/detail"), {FakeReply::raw(500, "")});
        MelodeckSingerController singer(rig.repository.get(), 4);
        QVERIFY(QTest::qWaitFor([&] { return rig.pump() && singer.state().pending == 0; }));
        QVERIFY(!singer.state().failed);
        QVERIFY(!singer.state().value->singer);
        QCOMPARE(singer.state().value->songs.size(), 1);
        QVERIFY(singer.state().value->albums.isEmpty());
    }

    // Detail controllers live while a page watches them; a late answer for a
    // released one is dropped, and the next page starts from the cache.
    void detailControllersGoWhenUnwatched()
    {
        MelodeckRig rig;
        rig.service.addAlbum({{s("albumId"), 6}, {s("albumName"), s("Six")}}, {});
        WindowContainer container;
        // The container gets a reference to the rig's repository. The rig is declared first and so
        // outlives the container and its controllers.
        container.overrideInstance(melodeckRepositoryProvider, *rig.repository);
        // Instances are kept per id, so both watches of album 6 must share one controller and one
        // set of requests.
        Watched<MelodeckAlbumController> first = container.watch(melodeckAlbumProvider, qint64(6));
        Watched<MelodeckAlbumController> second = container.watch(melodeckAlbumProvider, qint64(6));
        QCOMPARE(first.get(), second.get());
        QVERIFY(QTest::qWaitFor([&] { return rig.pump() && first->state().value.has_value(); }));
        QSignalSpy destroyed(first.get(), &QObject::destroyed);
        // One of two watches is given up, and the controller has to stay for the other. After the
        // second reset it is destroyed at once, without a turn of the event loop.
        first.reset();
        QVERIFY(container.isCreated(melodeckAlbumProvider, qint64(6)));
        second.reset();
        QCOMPARE(destroyed.size(), 1);
        QVERIFY(!container.isCreated(melodeckAlbumProvider, qint64(6)));

        // The held reply keeps the new load open, so the name checked below can only come from the
        // cache.
        rig.service.script(s("/v1/Album/detail"), {FakeReply::raw(500, "").heldUntilReleased()});
        Watched<MelodeckAlbumController> again = container.watch(melodeckAlbumProvider, qint64(6));
        QCOMPARE(again->state().value->name, s("Six")); // from the cache at once
        QCOMPARE(again->state().pending, 1);
        // The request must have reached the server before the watch is dropped; otherwise there
        // would be no late answer to test.
        QVERIFY(QTest::qWaitFor([&] { return rig.server.heldCount() == 1; }));
        again.reset();
        rig.server.releaseHeld();
        QVERIFY(QTest::qWaitFor([&] { return rig.server.heldCount() == 0; }));
    }

    void songDetailIsFetchedOncePerId()
    {
        MelodeckRig rig;
        rig.service.addSong(song(3));
        WindowContainer container;
        container.overrideInstance(melodeckRepositoryProvider, *rig.repository);
        // Read without a watch, yet the detail has to stay alive: a second read must give the same
        // object and send no second request.
        MelodeckSongDetail& detail = container.read(melodeckSongDetailProvider, qint64(3));
        QVERIFY(detail.isLoading());
        QVERIFY(QTest::qWaitFor([&] { return rig.pump() && !detail.isLoading(); }));
        QCOMPARE(detail.song()->name, s("Song 3"));
        QCOMPARE(&container.read(melodeckSongDetailProvider, qint64(3)), &detail);
        QCOMPARE(rig.server.requestsTo(s("/v1/music/detail")).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestMelodeckControllers)
#include "tst_melodeck_controllers.moc"
