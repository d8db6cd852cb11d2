#include "music_rig.h"

#include "dropped_replies.h"
#include "log_capture.h"

#include "core/platform/desktop_window_args.h"
#include "core/platform/window_hub.h"
#include "core/router/app_router.h"
#include "data/melodeck/melodeck_downloads.h"
#include "domain/melodeck/melodeck_audio_service.h"
#include "features/melodeck/melodeck_card_action.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <algorithm>
#include <QPointer>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickWindow>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;
using namespace Qt::StringLiterals;

class TestMelodeckScreens : public QObject {
    Q_OBJECT

private slots:
    // Home -> a sheet -> one of its songs: the mini player shows it and its
    // toggle pauses in place; a tap on the bar opens the player page, whose
    // lyric line follows the position.
    void homeSheetPlayer_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("phone column") << 500;
        QTest::newRow("wide window") << 1200;
    }
    void homeSheetPlayer()
    {
        QFETCH(int, width);
        MusicRig rig;
        QVERIFY(rig.start(width));
        rig.router().push(u"/melodeck/index"_s);
        QVERIFY(rig.waitFor(u"melodeckHomeSinger.0"_s));
        // Tiles are named by the rank they show: three of the four daily songs.
        QVERIFY(rig.waitFor(u"melodeckHomeTile.daily.3"_s));
        QVERIFY(!rig.inTop(u"melodeckHomeTile.daily.4"_s));
        QVERIFY(!rig.inTop(u"melodeckMiniPlayer"_s)->isVisible());
        rig.saveShot(u"melodeck-home-%1"_s.arg(width));

        QVERIFY(rig.click(u"melodeckHomeSheet.0"_s));
        QVERIFY(rig.settleOn(u"/melodeck/sheet"_s));
        QVERIFY(rig.waitFor(u"melodeckDetailTile.3"_s));
        QCOMPARE(rig.textOf(u"melodeckDetailTitle"_s), u"Sea breeze"_s);
        rig.saveShot(u"melodeck-sheet-%1"_s.arg(width));

        QVERIFY(rig.click(u"melodeckDetailTile.2"_s));
        QVERIFY(rig.runUntil([&] { return rig.player().state().hasSong(); }));
        const MelodeckPlayerState& s = rig.player().state();
        QCOMPARE(s.queue.size(), 3);
        QCOMPARE(s.index, 1);
        QCOMPARE(s.current()->name, u"Paper Boats"_s);
        QCOMPARE(rig.audio.journal().value(0), u"0:setSource "_s + rig.music.audioUrl(2));
        QVERIFY(rig.waitFor(u"melodeckMiniPlayer"_s));
        QCOMPARE(rig.textOf(u"melodeckMiniName"_s), u"Paper Boats"_s);
        rig.saveShot(u"melodeck-mini-player-%1"_s.arg(width));

        QVERIFY(rig.click(u"melodeckMiniToggle"_s));
        QVERIFY(rig.runUntil([&] { return !rig.player().state().playing; }));
        QCOMPARE(rig.path(), u"/melodeck/sheet"_s);
        QVERIFY(rig.click(u"melodeckMiniToggle"_s));
        QVERIFY(rig.runUntil([&] { return rig.player().state().playing; }));

        QVERIFY(rig.click(u"melodeckMiniName"_s));
        QVERIFY(rig.settleOn(u"/melodeck/player"_s));
        QVERIFY(rig.waitFor(u"melodeckPlayerName"_s));
        QCOMPARE(rig.textOf(u"melodeckPlayerName"_s), u"Paper Boats"_s);
        // The disc fills its box: a cover without a link is round all the same.
        QQuickItem* disc = rig.waitFor(u"melodeckSpinner"_s);
        QVERIFY(disc);
        QQuickItem* placeholder = findItem(disc, u"melodeckCoverPlaceholder"_s);
        QVERIFY(placeholder && placeholder->isVisible());
        QVERIFY(placeholder->width() > 100);
        QCOMPARE(placeholder->property("radius").toReal(), placeholder->width() / 2);

        // Back to the first song: its lyric line follows the position.
        QVERIFY(rig.click(u"melodeckPlayerControl.1"_s));
        QVERIFY(rig.runUntil([&] { return rig.player().state().index == 0; }));
        QVERIFY(rig.runUntil(
            [&] { return rig.textOf(u"melodeckPlayerLyricLine"_s) == u"First light on the water"_s; }));
        // The fake reports no length, as a stream does until it knows it:
        // the elapsed time runs all the same.
        rig.audio.player(0)->tick(6000);
        QVERIFY(rig.runUntil(
            [&] { return rig.textOf(u"melodeckPlayerLyricLine"_s) == u"Second wave rolls in"_s; }));
        QCOMPARE(rig.textOf(u"melodeckPlayerElapsed"_s), u"0:06"_s);
        rig.saveShot(u"melodeck-player-%1"_s.arg(width));
        QVERIFY(rig.click(u"melodeckPlayerTab.1"_s));
        QQuickItem* lyrics = rig.waitFor(u"melodeckLyricView"_s);
        QVERIFY(lyrics);
        // The pager slides on real time: wait until the lyric page is in place.
        QQuickItem* pager = rig.waitFor(u"melodeckPlayerPager"_s);
        QVERIFY(runEventsUntil([&] {
            const qreal x = lyrics->mapToItem(pager, QPointF(0, 0)).x();
            return x >= 0 && x < 100;
        }, 1000000));
        rig.saveShot(u"melodeck-player-lyric-%1"_s.arg(width));
    }

    // One section's reply breaks off without an answer: its skeleton goes
    // (the other sections show), and a pull that refreshes the page asks the
    // server again and fills the section.
    void aHomeSectionWhoseReplyBrokeOff()
    {
        MusicRig rig;
        QVERIFY(rig.start(500));
        const QString hot = u"/v1/homepage/hot/songs"_s;
        rig.music.holdNext(hot);
        rig.router().push(u"/melodeck/index"_s);
        QVERIFY(rig.runUntil([&] { return rig.server.heldCount() == 1; }));
        QVERIFY(rig.waitFor(u"melodeckHomeSkeleton.hot"_s));
        QVERIFY(rig.waitFor(u"melodeckHomeTile.daily.1"_s));
        QCOMPARE(dropRepliesTo(rig.main->container().read(melodeckClientProvider), hot), 1);
        QVERIFY(rig.runUntil(
            [&] {
                const QQuickItem* skeleton = rig.inTop(u"melodeckHomeSkeleton.hot"_s);
                return skeleton && !skeleton->isVisible();
            },
            20000));
        QVERIFY(!rig.inTop(u"melodeckHomeTile.hot.1"_s));
        QVERIFY(!rig.inTop(u"melodeckHomeFailed"_s)->isVisible());
        rig.saveShot(u"melodeck-home-broke-off"_s);

        QObject* home = rig.modelOf(u"melodeckHomePage"_s);
        QVERIFY(home);
        QVERIFY(QMetaObject::invokeMethod(home, "refresh"));
        QVERIFY(rig.waitFor(u"melodeckHomeTile.hot.1"_s));
        QCOMPARE(rig.music.requestsTo(hot).size(), 2);
        QVERIFY(rig.runUntil([&] { return !home->property("refreshing").toBool(); }));
    }

    // Leaving the player page with a song playing, its lyric shown and the
    // window's one tip last used by a button of the page, then the sheet and
    // the music home behind it: each page goes without a warning in the log,
    // nothing of it reading what went before it.
    void leavingTheMusicPagesLogsNothing_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("phone column") << 500;
        QTest::newRow("wide window") << 1200;
    }
    void leavingTheMusicPagesLogsNothing()
    {
        QFETCH(int, width);
        MusicRig rig;
        QVERIFY(rig.start(width));
        rig.router().push(u"/melodeck/index"_s);
        QVERIFY(rig.click(u"melodeckHomeSheet.0"_s));
        QVERIFY(rig.settleOn(u"/melodeck/sheet"_s));
        QVERIFY(rig.click(u"melodeckDetailTile.1"_s));
        QVERIFY(rig.runUntil([&] { return rig.player().state().playing; }));
        QVERIFY(rig.click(u"melodeckMiniName"_s));
        QVERIFY(rig.settleOn(u"/melodeck/player"_s));
        // The song again from the queue sheet.
        QVERIFY(rig.click(u"melodeckPlayerControl.4"_s));
        QVERIFY(rig.waitForOverlay(u"melodeckQueueRow.0"_s));
        QVERIFY(tapItem(findItem(rig.window(), u"melodeckQueueRow.0"_s)));
        QVERIFY(rig.runUntil([&] {
            QQuickItem* row = findItem(rig.window(), u"melodeckQueueRow.0"_s);
            return !row || !row->isVisible();
        }));
        QVERIFY(rig.click(u"melodeckPlayerTab.1"_s));
        QVERIFY(rig.waitFor(u"melodeckLyricRows"_s));
        rig.audio.player(0)->tick(6000);
        QVERIFY(rig.runUntil([&] {
            return rig.player().state().playing &&
                   rig.textOf(u"melodeckPlayerLyricLine"_s) == u"Second wave rolls in"_s;
        }));
        QPointer<QQuickItem> page = rig.inTop(u"melodeckPlayerPage"_s);
        QVERIFY(page);
        // The pointer rests on the back button until its tip shows (at once
        // here, not after the half second a user waits).
        QQuickItem* back = rig.waitFor(u"melodeckPlayerBack"_s);
        QVERIFY(QQmlProperty(back, u"ToolTip.delay"_s, qmlContext(back)).write(0));
        QTest::mouseMove(rig.window(), back->mapToScene(back->boundingRect().center()).toPoint());
        QVERIFY(rig.runUntil([&] {
            auto* tip =
                QQmlProperty(back, u"ToolTip.toolTip"_s, qmlContext(back)).read().value<QObject*>();
            return tip && tip->property("opened").toBool() &&
                   tip->property("text").toString() == rig.t(u"common.back"_s);
        }));

        LogCapture log;
        QVERIFY(tapItem(back));
        QVERIFY(rig.settleOn(u"/melodeck/sheet"_s));
        QVERIFY(rig.runUntil([&] { return page.isNull(); }));
        QVERIFY(rig.player().state().playing);
        QVERIFY2(log.warnings().isEmpty(), qPrintable(log.warnings().join(u'\n')));

        for (const QString& name : {u"melodeckSheetPage"_s, u"melodeckHomePage"_s}) {
            page = rig.inTop(name);
            QVERIFY2(page, qPrintable(name));
            rig.router().pop();
            QVERIFY(rig.runUntil([&] { return page.isNull(); }));
            QVERIFY2(log.warnings().isEmpty(), qPrintable(log.warnings().join(u'\n')));
        }
    }

    // The player page's sheets: the queue plays the row tapped; "more"
    // copies the lyric of a song that has one, says so of one without, and
    // opens the song's album.
    void queueAndMoreSheets()
    {
        MusicRig rig;
        QVERIFY(rig.start(500));
        rig.router().push(u"/melodeck/index"_s);
        QVERIFY(rig.click(u"melodeckHomeSheet.0"_s));
        QVERIFY(rig.settleOn(u"/melodeck/sheet"_s));
        QVERIFY(rig.click(u"melodeckDetailTile.1"_s));
        QVERIFY(rig.click(u"melodeckMiniName"_s));
        QVERIFY(rig.settleOn(u"/melodeck/player"_s));
        const auto playingIs = [&](int index, const QString& name) {
            return rig.runUntil([&] {
                const MelodeckSong* current = rig.player().state().current();
                return rig.player().state().index == index && current && current->name == name &&
                       rig.textOf(u"melodeckPlayerName"_s) == name;
            });
        };
        QVERIFY(playingIs(0, u"Morning Tide"_s));

        QVERIFY(rig.click(u"melodeckPlayerControl.4"_s));
        QVERIFY(rig.waitForOverlay(u"melodeckQueueRow.2"_s));
        rig.saveShot(u"melodeck-player-queue-500"_s);
        QVERIFY(tapItem(findItem(rig.window(), u"melodeckQueueRow.2"_s)));
        QVERIFY(playingIs(2, u"Night Market"_s));
        QVERIFY(rig.runUntil([&] {
            QQuickItem* row = findItem(rig.window(), u"melodeckQueueRow.2"_s);
            return !row || !row->isVisible();
        }));

        const auto pickMore = [&](int item) {
            return rig.click(u"melodeckPlayerMore"_s) &&
                   rig.waitForOverlay(u"melodeckMoreItem.%1"_s.arg(item)) &&
                   tapItem(findItem(rig.window(), u"melodeckMoreItem.%1"_s.arg(item)));
        };
        QGuiApplication::clipboard()->clear();
        QVERIFY(pickMore(2));
        QVERIFY(rig.runUntil([&] { return rig.toasts.contains(rig.t(u"melodeck.noLyric"_s)); }));
        QVERIFY(QGuiApplication::clipboard()->text().isEmpty());

        QVERIFY(rig.click(u"melodeckPlayerControl.4"_s));
        QVERIFY(rig.waitForOverlay(u"melodeckQueueRow.0"_s));
        QVERIFY(tapItem(findItem(rig.window(), u"melodeckQueueRow.0"_s)));
        QVERIFY(playingIs(0, u"Morning Tide"_s));
        QVERIFY(rig.runUntil([&] {
            return rig.textOf(u"melodeckPlayerLyricLine"_s) == u"First light on the water"_s;
        }));
        QVERIFY(pickMore(2));
        QVERIFY(rig.runUntil([&] { return rig.toasts.contains(rig.t(u"melodeck.lyricCopied"_s)); }));
        QVERIFY(QGuiApplication::clipboard()->text().contains(u"Second wave rolls in"_s));

        QVERIFY(pickMore(1));
        QVERIFY(rig.settleOn(u"/melodeck/album"_s));
        QVERIFY(rig.runUntil(
            [&] { return rig.textOf(u"melodeckDetailTitle"_s) == u"Harbour Lights"; }));
    }

    // The player page's download button fetches the song, its ring turning
    // while the file comes; the downloads page lists it and plays it from
    // its file.
    void downloadThenPlayFromFile()
    {
        MusicRig rig;
        QVERIFY(rig.start(500));
        MelodeckDownloadsNotifier& downloads = rig.main->container().read(melodeckDownloadsProvider);
        rig.router().push(u"/melodeck/index"_s);
        QVERIFY(rig.click(u"melodeckHomeTile.hot.3"_s));
        QVERIFY(rig.runUntil([&] { return rig.player().state().hasSong(); }));
        QCOMPARE(rig.player().state().current()->id, 2);
        rig.router().push(u"/melodeck/player"_s);
        QQuickItem* ring = findItem(rig.waitFor(u"melodeckPlayerDownload"_s),
                                    u"melodeckDownloadRing"_s);
        QVERIFY(ring && !ring->isVisible());
        rig.music.queueAudioFaults({FakeMelodeckService::AudioFault::stall});
        QVERIFY(rig.click(u"melodeckPlayerDownload"_s));
        QVERIFY(rig.runUntil([&] {
            return downloads.state().statusOf(2) == MelodeckDownloadStatus::downloading &&
                   ring->isVisible();
        }));
        rig.saveShot(u"melodeck-player-downloading-500"_s);
        QVERIFY(rig.runUntil([&] { return rig.server.heldCount() == 1; }));
        rig.server.releaseHeld();
        QVERIFY(rig.runUntil(
            [&] { return downloads.state().statusOf(2) == MelodeckDownloadStatus::done; }));
        QVERIFY(!ring->isVisible());
        QVERIFY(rig.runUntil([&] { return rig.toasts.contains(rig.t(u"melodeck.downloaded"_s)); }));
        const QString file = downloads.state().pathOf(2).value_or(QString());
        QVERIFY(file.endsWith(u"/melodeck/2.mp3"_s));
        rig.saveShot(u"melodeck-player-downloaded-500"_s);

        // Pressing again while it is there does nothing.
        const int toasts = int(rig.toasts.size());
        QVERIFY(rig.click(u"melodeckPlayerDownload"_s));
        rig.runUntil([] { return false; }, 50);
        QCOMPARE(rig.toasts.size(), toasts);

        rig.router().push(u"/melodeck/downloads"_s);
        QVERIFY(rig.settleOn(u"/melodeck/downloads"_s));
        QVERIFY(rig.click(u"melodeckDownloadRow.0"_s));
        QVERIFY(rig.runUntil([&] { return rig.audio.journal().last() == u"0:play"_s; }));
        QVERIFY(rig.audio.journal().contains(u"0:setSource "_s + file));
        rig.saveShot(u"melodeck-downloads-500"_s);

        // A right click asks first: cancelled, the song stays; confirmed, the
        // row, the record and the file go, and only then the toast says so.
        QVERIFY(tapItem(rig.waitFor(u"melodeckDownloadRow.0"_s), Qt::RightButton));
        QVERIFY(rig.waitForOverlay(u"velicDialogCard"_s));
        QVERIFY(findItem(rig.window(), u"velicDialogMessage"_s)
                    ->property("text").toString().contains(u"Paper Boats"_s));
        rig.saveShot(u"melodeck-downloads-confirm-500"_s);
        QVERIFY(tapItem(findItem(rig.window(), u"dialogAction0"_s)));
        QVERIFY(rig.runUntil([&] { QQuickItem* card = findItem(rig.window(), u"velicDialogCard"_s); return !card || !card->isVisible(); }));
        QVERIFY(downloads.state().pathOf(2));
        QVERIFY(QFile::exists(file));

        QVERIFY(tapItem(rig.waitFor(u"melodeckDownloadRow.0"_s), Qt::RightButton));
        QVERIFY(rig.waitForOverlay(u"velicDialogCard"_s));
        QVERIFY(tapItem(findItem(rig.window(), u"dialogAction1"_s)));
        QVERIFY(rig.runUntil([&] { return rig.toasts.contains(rig.t(u"melodeck.deletedDownload"_s)); }));
        QVERIFY(!downloads.state().pathOf(2));
        QVERIFY(!QFile::exists(file));
        QVERIFY(rig.waitFor(u"melodeckDownloadsEmpty"_s));
        QVERIFY(!rig.inTop(u"melodeckDownloadRow.0"_s) || !rig.inTop(u"melodeckDownloadRow.0"_s)->isVisible());
        rig.saveShot(u"melodeck-downloads-empty-500"_s);
    }

    // The search page as a user types: suggestions after the pause, a search
    // on Enter with its results in tabs, and the word kept as a history chip
    // that searches again. The singer and sheet answers of the first search
    // come only after the box was emptied: they cover neither the history
    // nor the second search's results.
    void searchWithSuggestionsAndHistory_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("phone column") << 500;
        QTest::newRow("wide window") << 1200;
    }
    void searchWithSuggestionsAndHistory()
    {
        QFETCH(int, width);
        MusicRig rig;
        QVERIFY(rig.start(width));
        rig.router().push(u"/melodeck/index"_s);
        QVERIFY(rig.click(u"melodeckSearchPill"_s));
        QVERIFY(rig.settleOn(u"/melodeck/search"_s));
        QQuickItem* field = rig.waitFor(u"melodeckSearchField"_s);
        QVERIFY(field);
        field->forceActiveFocus();
        for (const char letter : {'n', 'i', 'g', 'h', 't'})
            QTest::keyClick(rig.window(), letter);
        QVERIFY(rig.waitFor(u"melodeckSuggestion.0"_s));
        QCOMPARE(rig.textOf(u"melodeckSuggestion.0"_s), u"Night Market"_s);
        // One request for the word once typing paused, not one per letter.
        QCOMPARE(rig.music.requestsTo(u"/v1/search/associate"_s).size(), 1);
        rig.saveShot(u"melodeck-search-suggestions-%1"_s.arg(width));

        const QStringList late{u"/v1/search/singer"_s, u"/v1/search/song-sheet"_s};
        for (const QString& path : late)
            rig.music.holdNext(path);
        QTest::keyClick(rig.window(), Qt::Key_Return);
        QVERIFY(rig.waitFor(u"melodeckSearchRow.0"_s));
        rig.saveShot(u"melodeck-search-results-%1"_s.arg(width));
        QVERIFY(rig.click(u"melodeckSearchRow.0"_s));
        QVERIFY(rig.runUntil([&] {
            const MelodeckSong* current = rig.player().state().current();
            return current && current->name == u"Night Market";
        }));

        QVERIFY(rig.click(u"melodeckSearchClear"_s));
        QVERIFY(rig.waitFor(u"melodeckHistoryChip.0"_s));
        QCOMPARE(rig.textOf(u"melodeckHistoryChip.0"_s), u"night"_s);
        const auto answeredLate = [&] {
            return std::all_of(late.cbegin(), late.cend(),
                               [&](const QString& path) { return rig.answered.contains(path); });
        };
        QVERIFY(!answeredLate());
        QCOMPARE(rig.server.releaseHeld(), 2);
        QVERIFY(rig.runUntil(answeredLate));
        QVERIFY(rig.waitFor(u"melodeckHistoryChip.0"_s));
        rig.saveShot(u"melodeck-search-history-%1"_s.arg(width));

        const qsizetype searches = rig.music.requestsTo(u"/v1/search/music"_s).size();
        QVERIFY(rig.click(u"melodeckHistoryChip.0"_s));
        QVERIFY(rig.runUntil(
            [&] { return rig.music.requestsTo(u"/v1/search/music"_s).size() == searches + 1; }));
        QVERIFY(rig.waitFor(u"melodeckSearchRow.0"_s));
        // This search's songs alone, under the word it searched.
        const QVariantList rows = rig.modelOf(u"melodeckSearchPage"_s)->property("rows").toList();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.value(0).toMap().value(u"name"_s).toString(), u"Night Market"_s);
        QCOMPARE(rig.waitFor(u"melodeckSearchField"_s)->property("text").toString(), u"night"_s);
    }

    // The singer and album pages of the catalogue, one opening the other.
    void singerAndAlbumPages_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("phone column") << 500;
        QTest::newRow("wide window") << 1200;
    }
    void singerAndAlbumPages()
    {
        QFETCH(int, width);
        MusicRig rig;
        QVERIFY(rig.start(width));
        rig.router().push(u"/melodeck/singer?id=20"_s);
        QVERIFY(rig.waitFor(u"melodeckDetailTile.2"_s));
        QVERIFY(rig.runUntil([&] { return rig.textOf(u"melodeckDetailTitle"_s) == u"Lin Hai"; }));
        rig.saveShot(u"melodeck-singer-%1"_s.arg(width));
        rig.router().push(u"/melodeck/album?id=30"_s);
        QVERIFY(rig.settleOn(u"/melodeck/album"_s));
        QVERIFY(rig.waitFor(u"melodeckDetailTile.2"_s));
        QVERIFY(rig.runUntil(
            [&] { return rig.textOf(u"melodeckDetailTitle"_s) == u"Harbour Lights"; }));
        rig.saveShot(u"melodeck-album-%1"_s.arg(width));
    }

    // The music window: its home page at its own size, a player of its own
    // that plays apart from the main window's, and nothing on the system bus.
    void theMusicWindowHasItsOwnPlayer()
    {
        MusicRig rig;
        QVERIFY(rig.start(1200));
        DesktopWindowArgs args;
        args.kind = DesktopWindowKind::Melodeck;
        const int id = rig.harness.hub().create(args.encode());
        QVERIFY(id >= 0);
        WindowContext* child = rig.harness.hub().window(id);
        QVERIFY(child && rig.runUntil([&] { return child->window() != nullptr; }));
        QQuickWindow* window = child->window();
        QVERIFY(rig.runUntil([&] {
            QQuickItem* tile = findItem(window, u"melodeckHomeTile.daily.1"_s);
            return tile && tile->isVisible() && tile->width() > 0;
        }));
        QVERIFY(tapItem(findItem(window, u"melodeckHomeTile.daily.1"_s)));
        WindowContainer& c = child->container();
        QVERIFY(rig.runUntil([&] {
            return c.isCreated(melodeckPlayerProvider) &&
                   c.read(melodeckPlayerProvider).state().hasSong();
        }));
        QVERIFY(&c.read(melodeckPlayerProvider) != &rig.player());
        QVERIFY(!rig.player().state().hasSong());
        QCOMPARE(c.read(melodeckAudioServiceProvider).handler(), nullptr);
        QVERIFY(rig.runUntil([&] {
            QQuickItem* mini = findItem(window, u"melodeckMiniPlayer"_s);
            return mini && mini->isVisible();
        }));
        if (const QString folder = qEnvironmentVariable("TESSARO_SHOT_DIR"); !folder.isEmpty())
            window->grabWindow().save(folder + u"/melodeck-window-home.png"_s);
    }

    // A music card tapped in a chat: a playable one plays and opens the
    // player page, an unplayable one only says so.
    void musicCards()
    {
        MusicRig rig;
        QVERIFY(rig.start(500));
        MelodeckCardAction cards;
        cards.setServices(MelodeckScreenServices::from(rig.main->container()));

        cards.play({{u"songId"_s, 9}, {u"name"_s, u"Shared"_s}, {u"singer"_s, u"Bob"_s},
                    {u"audioUrl"_s, u"javascript:alert(1)"_s}});
        QVERIFY(rig.runUntil([&] { return rig.toasts.contains(rig.t(u"melodeck.cardUnplayable"_s)); }));
        QVERIFY(!rig.player().state().hasSong());
        QCOMPARE(rig.path(), u"/"_s);

        cards.play({{u"songId"_s, 9}, {u"name"_s, u"Shared"_s}, {u"singer"_s, u"Bob"_s},
                    {u"audioUrl"_s, u"https://cdn.example/9.mp3"_s}});
        QVERIFY(rig.settleOn(u"/melodeck/player"_s));
        QCOMPARE(rig.player().state().current()->name, u"Shared"_s);
        QVERIFY(rig.waitFor(u"melodeckPlayerName"_s));
        QCOMPARE(rig.textOf(u"melodeckPlayerName"_s), u"Shared"_s);
    }
};

QTEST_MAIN(TestMelodeckScreens)
#include "tst_melodeck_screens.moc"
