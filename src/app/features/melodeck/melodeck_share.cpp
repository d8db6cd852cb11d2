/*
 * Turns one song into a music card and sends it to the picked chats, counting the sends that
 * succeeded. Content and ext are built once before the loop, so every chat gets the same card. A
 * chat that throws is logged and the loop goes on, while OwnerGone ends the whole run.
 */
#include "features/melodeck/melodeck_share.h"

#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "data/repo/message_sender.h"
#include "domain/melodeck/music_card.h"

namespace tessaro {

QCoro::Task<std::optional<int>> MelodeckShare::run(MelodeckSong song) const
{
    const std::optional<QStringList> targets = co_await pick();
    if (!targets || targets->isEmpty())
        co_return std::nullopt;
    const std::optional<UserInfo> me = user();
    if (!me)
        co_return std::nullopt;
    const MusicCard card = MusicCard::fromSong(song);
    const QString content = card.content(translate);
    const QJsonObject ext = card.toExt();
    int done = 0;
    // Of seven chosen chats the first five are served; a shorter list is taken whole.
    for (const QString& id : targets->mid(0, maxTargets)) {
        // The id stands in for the name in the log when the lookup itself fails.
        QString name = id;
        try {
            const std::optional<Conversation> conversation = co_await find(id);
            if (!conversation)
                throw std::runtime_error("conversation not stored");
            name = conversation->displayName;
            const SendResult result = co_await send(*conversation, *me, content, ext);
            if (result.ok)
                ++done;
        } catch (const OwnerGone&) {
            throw;
        } catch (const std::exception& e) {
            logEvent(logtag::melodeck, QStringLiteral("分享失败（") + name + QStringLiteral("）：") +
                                           QString::fromUtf8(e.what()));
        }
    }
    // Zero means that sends were tried and none succeeded, unlike the empty result above.
    co_return done;
}

} // namespace tessaro
