#include "features/melodeck/melodeck_card_action.h"

#include "core/i18n/app_i18n.h"
#include "core/platform/window_container.h"
#include "core/router/app_router.h"
#include "core/ui/notice_bus.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "data/model/message.h"
#include "domain/melodeck/melodeck_player.h"
#include "domain/melodeck/music_card.h"

#include <QJsonObject>

namespace tessaro {

MelodeckCardAction::MelodeckCardAction(QObject* parent) : MelodeckScreenModel(parent) {}

void MelodeckCardAction::bindWindow(WindowContainer& container)
{
    // Every card of a chat has one of these: reading the music's services
    // here would make the home page's controller, whose loads call the music
    // service, for a chat nobody played anything in.
    window_ = &container;
    useTranslations(&container.read(appI18nProvider));
}

void MelodeckCardAction::play(const QVariantMap& ext)
{
    Message message;
    message.type = QStringLiteral("melodeck");
    message.ext = QJsonObject::fromVariantMap(ext);
    playCard(musicCardOf(message));
}

void MelodeckCardAction::playCard(const MusicCard& card)
{
    if (!ready() && window_) {
        MelodeckScreenServices services;
        services.player = &window_->read(melodeckPlayerProvider);
        services.i18n = &window_->read(appI18nProvider);
        services.router = &window_->read(appRouterProvider);
        services.notices = &window_->read(noticeBusProvider);
        services.container = window_;
        setServices(services);
    }
    if (!ready())
        return;
    if (!card.playable()) {
        toast(t(QStringLiteral("melodeck.cardUnplayable")));
        return;
    }
    spawn(playThenOpen(card.toSong()), logtag::melodeck.toString());
}

QCoro::Task<> MelodeckCardAction::playThenOpen(MelodeckSong song)
{
    const OwnerGuard guard(this);
    co_await guard(services_.player->playSong(std::move(song), std::nullopt,
                                              t(QStringLiteral("melodeck.title"))));
    // Only while the chat that showed the card is still there.
    open(QStringLiteral("/melodeck/player"));
}

} // namespace tessaro
