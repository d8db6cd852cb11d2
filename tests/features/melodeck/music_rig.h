/*
 * Puts a main window on a fake server that also answers as the music service, then lets a test
 * drive the window by item names and read back what happened. The start installs the container
 * overrides, brings the window up, fills the catalogue and begins collecting toasts, in that
 * order. Lookups then poll the running window until an item is laid out, while the player, models
 * and texts are read straight from the live objects.
 */
#pragma once

#include "core/audio/audio_player_factory.h"
#include "core/i18n/app_i18n.h"
#include "core/platform/time_providers.h"
#include "core/platform/window_container.h"
#include "core/platform/window_context.h"
#include "core/store/melodeck_store.h"
#include "core/ui/notice_bus.h"
#include "data/melodeck/melodeck_client.h"
#include "domain/melodeck/melodeck_player.h"
#include "fake_audio_player.h"
#include "fake_melodeck_service.h"
#include "main_window_rig.h"
#include "qml_harness.h"
#include "tone_wav.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQuickItem>
#include <QStringList>
#include <functional>

namespace tessaro::test {

using namespace Qt::StringLiterals;

inline QJsonObject song(qint64 id, const QString& name, const QString& singer, const QString& lyric = {})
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
    // Built from the base's server, which exists by then because base classes are constructed
    // before members.
    FakeMelodeckService music{server};
    FakeAudioPlayerFactory audio;
    QStringList toasts;
    // The paths of the music service's answers the window has read to the end.
    QStringList answered;

    bool start(int width)
    {
        windowSetup = [this](WindowContext& w) {
            WindowContainer& c = w.container();
            c.overrideInstance<AudioPlayerFactory>(audioPlayerFactoryProvider, audio);
            c.override(melodeckClientProvider, [this](WindowContainer& wc) {
                auto client = std::make_unique<MelodeckClient>(
                    wc.read(melodeckStoreProvider), wc.read(schedulerProvider), music.origin());
                // The manager is reached as a child object of the client. Its finished signal also
                // comes for failed replies, so their paths are recorded too, without host or
                // query.
                if (auto* network = client->findChild<QNetworkAccessManager*>())
                    QObject::connect(network, &QNetworkAccessManager::finished, network,
                                     [this](QNetworkReply* reply) {
                                         answered.append(reply->url().path());
                                     });
                return client;
            });
        };
        // A wide window is the desktop's: the pages sit in its frame.
        desktop = width >= 900;
        // The overrides and the desktop flag are set before this call; at width 500 the flag is
        // false, at 900 it is true. A failed start returns before main is used.
        if (!MainWindowRig::start(true, width))
            return false;
        // After the start: audio addresses carry the server's port.
        music.addSong(song(1, u"Morning Tide"_s, u"Lin Hai"_s,
                           u"[00:00.00]First light on the water\n[00:05.00]Second wave rolls in"_s));
        QJsonObject boats = song(2, u"Paper Boats"_s, u"Lin Hai"_s);
        // insert replaces the link that song() wrote, so song 2 alone points at audio registered
        // with the fake service.
        boats.insert(u"audioLink"_s, music.setAudio(2, toneWav(400), "audio/wav"));
        music.addSong(boats);
        music.addSong(song(3, u"Night Market"_s, u"Qiu Yu"_s));
        music.addSong(song(4, u"Long Road Home"_s, u"Qiu Yu"_s));
        // The lists name songs by id, so these ids must match the songs added above.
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
        // Only toasts are kept, in order and with repeats; other kinds of notice are passed over.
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

    // The lookup is repeated on each poll, and an item counts only once it is visible and has a
    // width.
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

    // Gives null when the page isn't found or its model property holds no QObject.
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
        // Depth first: an item with a text property ends its own branch even if the text is empty,
        // and the parent then tries the next child. A row holding an empty label and then "Paper
        // Boats" yields "Paper Boats".
        const std::function<QString(QQuickItem*)> textIn = [&](QQuickItem* item) -> QString {
            if (const QVariant text = item->property("text"); text.isValid())
                return text.toString();
            for (QQuickItem* child : item->childItems()) {
                if (const QString found = textIn(child); !found.isEmpty())
                    return found;
            }
            return {};
        };
        // Looks once without waiting, so wait for the item first; a missing item and one without
        // text both give an empty string.
        QQuickItem* item = inTop(name);
        return item ? textIn(item) : QString();
    }
};

} // namespace tessaro::test
