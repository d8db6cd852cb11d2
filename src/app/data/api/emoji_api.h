#pragma once

#include "core/platform/provider.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>

namespace tessaro {

class ApiClient;

// The user's custom stickers under "/enterprise/emoji/". Every failure
// raises a notice.
class EmojiApi {
public:
    explicit EmojiApi(ApiClient& client) : client_(client) {}

    // Posts {}: the sticker maps.
    QCoro::Task<QList<QJsonObject>> list();
    // {"file_id"}: saves an uploaded or received sticker.
    QCoro::Task<> add(QJsonObject body);
    // {"ids"}
    QCoro::Task<> del(QJsonObject body);
    // {"ids"}: puts those stickers first.
    QCoro::Task<> move(QJsonObject body);

private:
    ApiClient& client_;
};

extern const Provider<EmojiApi> emojiApiProvider;

} // namespace tessaro
