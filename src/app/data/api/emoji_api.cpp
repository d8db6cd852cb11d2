/*
 * Forwards the sticker calls to the shared client under one path prefix. Only list returns data;
 * add, del and move finish without a value, so a caller needing the new order has to call list
 * again.
 */
#include "data/api/emoji_api.h"

#include "core/net/api_client.h"
#include "core/platform/window_container.h"

namespace tessaro {
namespace {

QString emoji(QStringView name)
{
    return QStringLiteral("/enterprise/emoji/") + name.toString();
}

} // namespace

QCoro::Task<QList<QJsonObject>> EmojiApi::list()
{
    // The listing lives under "index", not under a segment named like the method.
    return client_.postListMaps(emoji(u"index"), QJsonObject());
}

QCoro::Task<> EmojiApi::add(QJsonObject body)
{
    return client_.postVoid(emoji(u"add"), std::move(body));
}

QCoro::Task<> EmojiApi::del(QJsonObject body)
{
    return client_.postVoid(emoji(u"del"), std::move(body));
}

QCoro::Task<> EmojiApi::move(QJsonObject body)
{
    return client_.postVoid(emoji(u"move"), std::move(body));
}

const Provider<EmojiApi> emojiApiProvider{
    QStringLiteral("emojiApi"),
    [](WindowContainer& c) { return std::make_unique<EmojiApi>(c.read(apiClientProvider)); }};

} // namespace tessaro
