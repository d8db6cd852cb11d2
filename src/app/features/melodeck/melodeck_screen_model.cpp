/*
 * Gathers what a music screen needs from its window and gives the screens shared helpers for
 * navigation, toasts and song rows. A window binding and a test both go through setServices, which
 * then hands control to the subclass's attach. The helpers check their service for null first, so
 * a test may leave the router or the notices out.
 */
#include "features/melodeck/melodeck_screen_model.h"

#include "core/i18n/app_i18n.h"
#include "core/platform/window_container.h"
#include "core/router/app_router.h"
#include "core/ui/notice_bus.h"
#include "data/melodeck/melodeck_downloads.h"
#include "data/melodeck/melodeck_models.h"
#include "domain/melodeck/melodeck_controllers.h"
#include "domain/melodeck/melodeck_lyric_controller.h"
#include "domain/melodeck/melodeck_player.h"
#include "domain/melodeck/music_card.h"


namespace tessaro {

MelodeckScreenServices MelodeckScreenServices::from(WindowContainer& c)
{
    MelodeckScreenServices s;
    s.player = &c.read(melodeckPlayerProvider);
    s.home = &c.read(melodeckHomeProvider);
    s.lyric = &c.read(melodeckLyricProvider);
    s.downloads = &c.read(melodeckDownloadsProvider);
    // The one service that may come out null here; the others are addresses of references and so
    // are set.
    s.repository = melodeckRepositoryOrNull(c);
    s.i18n = &c.read(appI18nProvider);
    s.router = &c.read(appRouterProvider);
    s.notices = &c.read(noticeBusProvider);
    s.container = &c;
    return s;
}

MelodeckScreenModel::MelodeckScreenModel(QObject* parent) : WindowScreenModel(parent) {}

void MelodeckScreenModel::setServices(MelodeckScreenServices services)
{
    services_ = std::move(services);
    // Translations and services are in place before attach runs, because a subclass may read both
    // from there.
    useTranslations(services_.i18n);
    attach();
}

void MelodeckScreenModel::bindWindow(WindowContainer& container)
{
    setServices(MelodeckScreenServices::from(container));
}

void MelodeckScreenModel::open(const QString& location)
{
    if (services_.router)
        services_.router->push(location);
}

void MelodeckScreenModel::toast(const QString& text) const
{
    if (services_.notices)
        services_.notices->toast(text);
}

QString safeImage(const QString& address)
{
    return isMelodeckWebAddress(address) ? address : QString();
}

QVariantMap songView(const MelodeckSong& song)
{
    // The keys are the contract with the QML delegates, so renaming one breaks them only at run
    // time.
    return {{QStringLiteral("id"), song.id},
            {QStringLiteral("name"), song.name},
            {QStringLiteral("singer"), song.singerName},
            {QStringLiteral("subtitle"), song.subtitle()},
            {QStringLiteral("cover"), safeImage(song.cover)}};
}

} // namespace tessaro
