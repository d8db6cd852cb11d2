#pragma once

#include "core/i18n/translate.h"
#include "core/model/user_info.h"
#include "data/melodeck/melodeck_models.h"
#include "data/model/conversation.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QStringList>
#include <functional>
#include <optional>

namespace tessaro {

struct SendResult;

// Sends a song as a music card into the chats a picker chose, one after the
// other, and tells how many went out.
struct MelodeckShare {
    // The chosen conversation ids, none when the user backed out.
    std::function<QCoro::Task<std::optional<QStringList>>()> pick;
    std::function<std::optional<UserInfo>()> user;
    std::function<QCoro::Task<std::optional<Conversation>>(QString id)> find;
    std::function<QCoro::Task<SendResult>(Conversation, UserInfo, QString content, QJsonObject ext)>
        send;
    Translate translate;

    static constexpr int maxTargets = 5;

    // The number of chats the card reached; none when nothing was to be sent
    // (picker cancelled, nobody signed in), so nothing is to be said.
    QCoro::Task<std::optional<int>> run(MelodeckSong song) const;
};

} // namespace tessaro
