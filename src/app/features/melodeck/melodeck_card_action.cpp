#include "features/melodeck/melodeck_card_action.h"

#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "data/model/message.h"
#include "domain/melodeck/melodeck_player.h"
#include "domain/melodeck/music_card.h"

#include <QJsonObject>

namespace tessaro {

MelodeckCardAction::MelodeckCardAction(QObject* parent) : MelodeckScreenModel(parent) {}

void MelodeckCardAction::play(const QVariantMap& ext)
{
    Message message;
    message.type = QStringLiteral("melodeck");
    message.ext = QJsonObject::fromVariantMap(ext);
    playCard(musicCardOf(message));
}

void MelodeckCardAction::playCard(const MusicCard& card)
{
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
