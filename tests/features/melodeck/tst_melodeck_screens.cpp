#include "core/audio/audio_player_factory.h"
#include "core/i18n/app_i18n.h"
#include "core/platform/desktop_window_args.h"
#include "core/platform/window_container.h"
#include "core/platform/window_hub.h"
#include "core/platform/window_context.h"
#include "core/router/app_router.h"
#include "core/store/melodeck_store.h"
#include "core/platform/time_providers.h"
#include "core/ui/notice_bus.h"
#include "data/melodeck/melodeck_client.h"
#include "domain/melodeck/melodeck_audio_service.h"
#include "domain/melodeck/melodeck_player.h"
#include "fake_audio_player.h"
#include "data/melodeck/melodeck_downloads.h"
#include "fake_melodeck_service.h"
#include "features/melodeck/melodeck_card_action.h"
#include "tone_wav.h"
#include "main_window_rig.h"
#include "qml_harness.h"

#include <QFile>
#include <QJsonArray>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;
using namespace Qt::StringLiterals;

namespace {

QJsonObject song(qint64 id, const QString& name, const QString& singer, const QString& lyric = {})
{
    return {{u"songId"_s, id},
            {u"songName"_s, name},
            {u"singerName"_s, singer},
            {u"singerId"_s, 20},
            {u"albumName"_s, u"Harbour Lights"_s},
            {u"albumId"_s, 30},
            {u"audioLink"_s, u"https://cdn.example/%1.mp3"_s.arg(id)},
            {u"lyric"_s, lyric}};
}

// The main window over the fake server with the music service on the same
// port, its catalogue, and a fake audio engine.
struct MusicRig : MainWindowRig {
    FakeMelodeckService music{server};
    FakeAudioPlayerFactory audio;
    QStringList toasts;

    bool start(int width)
    {
        windowSetup = [this](WindowContext& w) {
            WindowContainer& c = w.container();
            c.overrideInstance<AudioPlayerFactory>(audioPlayerFactoryProvider, audio);
            c.override(melodeckClientProvider, [this](WindowContainer& wc) {
                return std::make_unique<MelodeckClient>(wc.read(melodeckStoreProvider),
                                                        wc.read(schedulerProvider), music.origin());
            });
        };
        // A wide window is the desktop's: the pages sit in its frame.
        desktop = width >= 900;
        if (!MainWindowRig::start(true, width))
            return false;
        // After the start: audio addresses carry the server's port.
        music.addSong(song(1, u"Morning Tide"_s, u"Lin Hai"_s,
                           u"[00:00.00]First light on the water\n[00:05.00]Second wave rolls in"_s));
        QJsonObject boats = song(2, u"Paper Boats"_s, u"Lin Hai"_s);
        boats.insert(u"audioLink"_s, music.setAudio(2, toneWav(400), "audio/wav"));
        music.addSong(boats);
        music.addSong(song(3, u"Night Market"_s, u"Qiu Yu"_s));
        music.addSong(song(4, u"Long Road Home"_s, u"Qiu Yu"_s));
        music.setDaily({1, 2, 3, 4});
        music.setHot({3, 4, 2});
        music.addSheet({{u"songSheetId"_s, 10}, {u"songSheetName"_s, u"Sea breeze"_s}}, {1, 2, 3});
        music.addSinger({{u"singerId"_s, 20}, {u"singerName"_s, u"Lin Hai"_s}}, {1, 2}, {30});
        music.addAlbum({{u"albumId"_s, 30}, {u"albumName"_s, u"Harbour Lights"_s},
                        {u"singerId"_s, 20}, {u"singerName"_s, u"Lin Hai"_s}},
                       {1, 2});
        music.setRecommended({10}, {20});
        music.setBanners(QJsonArray{QJsonObject{{u"bannerImg"_s, u"https://img.example/b.png"_s},
                                                {u"bannerTitle"_s, u"New this week"_s},
                                                {u"bannerUrl"_s, u"3"_s},
                                                {u"type"_s, 1}}});
        main->container().read(noticeBusProvider).listen(window(), [this](const AppNotice& n) {
            if (const auto* toast = std::get_if<ToastNotice>(&n))
                toasts.append(toast->message);
        });
        return settleOn(u"/"_s);
    }

    MelodeckPlayerNotifier& player() const
    {
        return main->container().read(melodeckPlayerProvider);
    }

    QQuickItem* waitFor(const QString& name)
    {
        QQuickItem* found = nullptr;
        runUntil(
            [&] {
                found = inTop(name);
                return found && found->isVisible() && found->width() > 0;
            },
            20000);
        return found;
    }

    bool click(const QString& name) { return tapItem(waitFor(name)); }

    // An overlay (a dialog, a sheet) lies over the page, not inside it.
    QQuickItem* waitForOverlay(const QString& name)
    {
        QQuickItem* found = nullptr;
        runUntil([&] {
            found = findItem(window(), name);
            return found && found->isVisible() && found->width() > 0;
        });
        return found;
    }

    QObject* modelOf(const QString& pageName)
    {
        QQuickItem* page = waitFor(pageName);
        return page ? page->property("model").value<QObject*>() : nullptr;
    }

    QString t(const QString& key) const
    {
        return main->container().read(appI18nProvider).t(key);
    }

    // The item's text, or the first text inside it (a row drawn by a delegate).
    QString textOf(const QString& name)
    {
        const std::function<QString(QQuickItem*)> textIn = [&](QQuickItem* item) -> QString {
            if (const QVariant text = item->property("text"); text.isValid())
                return text.toString();
            for (QQuickItem* child : item->childItems()) {
                if (const QString found = textIn(child); !found.isEmpty())
                    return found;
            }
            return {};
        };
        QQuickItem* item = inTop(name);
        return item ? textIn(item) : QString();
    }
};

} // namespace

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

    // The player page's download button fetches the song; the downloads page
    // lists it and plays it from its file.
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
        QVERIFY(rig.click(u"melodeckPlayerDownload"_s));
        QVERIFY(rig.runUntil(
            [&] { return downloads.state().statusOf(2) == MelodeckDownloadStatus::done; }));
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
    // on Enter with its results in tabs, and the word kept as a history chip.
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
        rig.saveShot(u"melodeck-search-history-%1"_s.arg(width));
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
