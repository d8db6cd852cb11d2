/*
 * Turns sticker operations into requests and keeps no copy of the result. Reading parses the rows
 * into stickers, and uploading goes through the upload api. The other changes hand back the emoji
 * api's own task. No change reads the list again, so a caller that shows it must ask for it
 * afterwards.
 */
#include "data/repo/emoji_repository.h"

#include "core/platform/window_container.h"
#include "data/api/emoji_api.h"
#include "data/api/upload_api.h"

#include <QJsonArray>

namespace tessaro {

namespace {

// Ids 3 and 5 give {"ids":[3,5]}, in the caller's order; an empty list still gives a body, with an
// empty array.
QJsonObject idsBody(const QList<qint64>& ids)
{
    QJsonArray array;
    for (const qint64 id : ids)
        array.append(id);
    return QJsonObject{{QStringLiteral("ids"), array}};
}

} // namespace

EmojiRepository::EmojiRepository(EmojiApi& emoji, UploadApi& upload)
    : emoji_(emoji), upload_(upload)
{}

QCoro::Task<QList<CustomEmoji>> EmojiRepository::list()
{
    auto listing = emoji_.list();
    const QList<QJsonObject> rows = co_await std::move(listing);
    QList<CustomEmoji> stickers;
    for (const QJsonObject& row : rows) {
        CustomEmoji sticker = CustomEmoji::fromJson(row);
        // Tested after parsing, so a row is judged by the src that fromJson settled on, and the
        // rows kept stay in order.
        if (!sticker.src.isEmpty())
            stickers.append(std::move(sticker));
    }
    co_return stickers;
}

QCoro::Task<> EmojiRepository::add(qint64 fileId)
{
    // Not a coroutine: the body is built during the call, and the caller awaits the api's task
    // directly.
    return emoji_.add(QJsonObject{{QStringLiteral("file_id"), fileId}});
}

QCoro::Task<> EmojiRepository::upload(QString filePath, ApiClient::Progress onProgress)
{
    // The server adds the sticker itself; its reply is not needed.
    auto uploading = upload_.uploadEmoji(std::move(filePath), std::move(onProgress));
    (void)co_await std::move(uploading);
}

QCoro::Task<> EmojiRepository::remove(QList<qint64> ids)
{
    return emoji_.del(idsBody(ids));
}

QCoro::Task<> EmojiRepository::moveToFront(QList<qint64> ids)
{
    return emoji_.move(idsBody(ids));
}

const Provider<EmojiRepository> emojiRepositoryProvider{
    QStringLiteral("emojiRepository"), [](WindowContainer& c) {
        return std::make_unique<EmojiRepository>(c.read(emojiApiProvider),
                                                 c.read(uploadApiProvider));
    }};

} // namespace tessaro
